// The current session file in the profile: what each state of the file gives, and how it is
// written.
#include "conversation/sessions/current_session.h"
#include "common/files.h"
#include "platform/wsl_host.h"
#include "platform/wsl_share.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace velkin {
namespace {

// Checks the session file in a profile on the local disk, through a LocalWslHost and a temporary
// folder. CurrentSession reads the file and, when it yields no usable id, answers with the default
// id and writes a fresh file. ensureSession stores a given id, creating the folder if needed, and
// returns that id even when the write fails. The last test covers which ids are valid.
TEST(CurrentSession, EachStateOfTheFile) {
  const struct {
    const char* name;
    const char* content;  // nullptr: no file
    const char* id;       // what CurrentSession gives
    bool rewritten;       // the file then holds the default session
  } cases[] = {
      {"missing", nullptr, "velkin-desktop", true},
      {"stored", R"({"id":"talk-2","started_at":"2026-01-01T08:00:00+08:00"})", "talk-2", false},
      {"blanks kept", R"({"id":"  talk 3 "})", "  talk 3 ", false},
      {"blank id", R"({"id":"  "})", "velkin-desktop", true},
      {"no id", R"({"started_at":"x"})", "velkin-desktop", true},
      {"id of another type", R"({"id":42})", "velkin-desktop", true},
      {"not JSON", "session=talk", "velkin-desktop", true},
      {"empty", "", "velkin-desktop", true},
      {"not an object", R"(["talk"])", "velkin-desktop", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    LocalWslHost host;
    Config cfg;
    // Naming the distribution the test runs in makes the session path equal to the plain local
    // path, so the file can be prepared and read directly.
    cfg.distro = thisDistroName();
    cfg.profile = dir.path() + "/profile";
    const std::string file = cfg.profile + "/.velkin-session.json";
    ASSERT_EQ(sessionPath(host, cfg), file);
    if (c.content) {
      ASSERT_TRUE(makeDirs(cfg.profile).ok());
      ASSERT_TRUE(writeFileAtomic(file, c.content).ok());
    }
    EXPECT_EQ(CurrentSession(host, cfg), c.id) << c.name;
    const std::string after = readFile(file).bytes;
    if (!c.rewritten) {
      // A stored session must come back byte for byte, including the blanks around its id.
      EXPECT_EQ(after, c.content) << c.name;
      continue;
    }
    // The full match fixes the two keys, their order, the indent and the missing final newline.
    // The time may end in Z or in an offset such as +08:00.
    EXPECT_TRUE(RE2::FullMatch(after, R"re(\{\n  "id": "velkin-desktop",\n  "started_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)"\n\})re"))
        << c.name << ": " << after;
    EXPECT_EQ(fileMode(file), 0600u) << c.name;
    // A second call reads the file just written, which shows that the default session is itself a
    // valid one.
    EXPECT_EQ(CurrentSession(host, cfg), "velkin-desktop") << c.name;
  }
}

TEST(CurrentSession, EnsureCreatesTheProfileFolderAndNeverFails) {
  TempDir dir;
  LocalWslHost host;
  Config cfg;
  cfg.distro = thisDistroName();
  cfg.profile = dir.path() + "/deep/profile";
  EXPECT_EQ(ensureSession(host, cfg, "s-1"), "s-1");
  EXPECT_EQ(fileMode(cfg.profile), 0700u);
  EXPECT_EQ(CurrentSession(host, cfg), "s-1");

  // A folder where the file should be: the write fails, the id is still the answer.
  ASSERT_TRUE(::rename((cfg.profile + "/.velkin-session.json").c_str(), (cfg.profile + "/old").c_str()) == 0);
  ASSERT_TRUE(makeDirs(cfg.profile + "/.velkin-session.json").ok());
  EXPECT_EQ(ensureSession(host, cfg, "s-2"), "s-2");
  EXPECT_EQ(CurrentSession(host, cfg), "velkin-desktop");

  // A profile on no reachable share.
  cfg.profile = "C:\\velkin\\profile";
  EXPECT_EQ(CurrentSession(host, cfg), "velkin-desktop");
}

TEST(CurrentSession, SessionIDRule) {
  // The length limit lies between 120 and 121 characters. The trailing newline has its own case
  // because in some regex engines $ also matches just before it.
  const std::pair<std::string, bool> cases[] = {
      {"velkin-desktop", true},      {"a:b@c.d_e-f", true},  {std::string(120, 'a'), true},
      {std::string(121, 'a'), false}, {"", false},           {"a b", false},
      {"a/b", false},                {"a\n", false},         {"会话", false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(validSessionID(id), valid) << id;
}

}  // namespace
}  // namespace velkin
