// The model block written straight into config.yaml for a Windows-form profile, and the model id
// read from config.yaml.
#include "conversation/profile/model_id.h"
#include "conversation/profile/model_yaml_direct.h"
#include "support/fake_wsl_host.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The embedded-NUL case passes the length 9 explicitly, since building the string from a plain
// literal would stop at the NUL and never reach the bell. Printable non-ASCII text passes
// unescaped, while the two UTF-8 bytes c2 85 become the single escape for U+0085.
TEST(YamlDoubleQuoted, EscapesBackslashQuoteAndControls) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"gpt-4o", R"("gpt-4o")"},
      {R"(C:\models\"x")", R"("C:\\models\\\"x\"")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {std::string("nul\0bell\a", 9), R"("nul\u0000bell\u0007")"},
      {"del\x7f", R"("del\u007F")"},
      {"模型", "\"模型\""},
      {"\xc2\x85next", R"("\u0085next")"},
  };
  for (const Case& c : cases) EXPECT_EQ(yamlDoubleQuoted(c.in), c.want) << c.in;
}

// The replaced span runs from the top-level model line to the next top-level key, so the old
// api_key, the blank line and the indented note go with it. A model key nested under agent stays.
// With no model mapping the block is appended, after adding the newline a last line lacks.
TEST(ModelBlock, ReplacesOnlyTheTopLevelModelMapping) {
  const ModelSettings m{.model = "m1", .provider = "p", .baseURL = "http://h/v1"};
  const std::string want = "model:\n  default: \"m1\"\n  provider: \"p\"\n  base_url: \"http://h/v1\"\n";
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", want},
      {"agent:\n  max_turns: 3", "agent:\n  max_turns: 3\n" + want},
      {"# top\nmodel:\n  default: old\n  api_key: k\n\n  # note\nagent:\n  model: keep\n",
       "# top\n" + want + "agent:\n  model: keep\n"},
      {"model: old-scalar\nterminal: {}\n", want + "terminal: {}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(withModelBlock(c.in, m), c.out) << c.in;
}

TEST(ModelBlock, DirectWriteOnAWindowsProfile) {
  FakeWslHost wsl;
  Config cfg;
  cfg.profile = R"(C:\Users\ann\.velkin)";
  ASSERT_TRUE(isWindowsProfile(cfg));
  const std::string path = R"(C:\Users\ann\.velkin\config.yaml)";
  ASSERT_TRUE(wsl.shareWrite(path, "gateway:\n  x: 1\n", 0600).ok());
  // The quote inside the model id has to reach the file escaped, and the existing gateway mapping
  // has to survive the write.
  ASSERT_TRUE(writeModelDirect(wsl, cfg, {.model = "a\"b", .provider = "p", .baseURL = "u"}).ok());
  EXPECT_EQ(wsl.shareRead(path).bytes,
            "gateway:\n  x: 1\nmodel:\n  default: \"a\\\"b\"\n  provider: \"p\"\n  base_url: \"u\"\n");
  EXPECT_EQ(diskModelID(wsl, cfg), "") << "a Windows-form profile is not read through the share";
}

// Quotes and a trailing comment are not part of the id, and the blank before the closing quote in
// 'a b ' is dropped too. Text without a default line gives an empty id.
TEST(ModelID, FirstDefaultLine) {
  struct Case {
    std::string yaml;
    std::string id;
  };
  const Case cases[] = {
      {"model:\n  default: gpt-4o\n", "gpt-4o"},
      {"model:\n  default: \"qwen-max\"  # note\n", "qwen-max"},
      {"model:\n  default: 'a b '\n", "a b"},
      {"x: 1\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(defaultModelInYaml(c.yaml), c.id) << c.yaml;
}

}  // namespace
}  // namespace velkin
