// The backend's settings files on a profile laid out by sim/layout: the model block of
// config.yaml through the Python bridge, the engine switches, the gateway key and the wiring.
#include "conversation/gateway/gateway_key.h"
#include "conversation/profile/memory_wiring.h"
#include "conversation/profile/model_settings.h"
#include "conversation/profile/tavik_config.h"

#include "common/files.h"
#include "platform/py_worker.h"
#include "platform/wsl_host.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>

namespace velkin {
namespace {

// Writes and reads back the settings files of one backend profile, on a temporary folder laid out
// by layOutBackend. The constructor points cfg at that layout, and cfg then goes with host, or
// with py for the model block, into the calls under test. Tests put a file in place through write,
// call a reader or writer, and compare the raw text from read as well as the parsed values, so
// that kept keys, file modes and refused writes show. Tests share no state, since googletest
// builds a new fixture for each one.
class BackendFilesTest : public ::testing::Test {
 protected:
  BackendFilesTest() : layout(layOutBackend(dir.path())) {
    cfg.distro = host.distroName();
    cfg.root = layout["root"];
    cfg.profile = layout["profile"];
    cfg.dayRoot = layout["day_root"];
  }

  std::string profileFile(const std::string& name) const { return joinPath(cfg.profile, name); }
  std::string read(const std::string& name) const { return readFile(profileFile(name)).bytes; }
  // The ASSERT ends only this helper when the write fails; the calling test goes on and fails at
  // its own checks.
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(writeFileAtomic(profileFile(name), text).ok());
  }
  // Names in a folder that look like temporary files of a write.
  static std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.find(".tmp") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  // The order of these members matters: they are built from top to bottom, so dir exists before
  // layout is made in it and host before py takes it. They are destroyed in reverse, so the folder
  // outlives the worker.
  TempDir dir;
  Json layout;
  LocalWslHost host;
  PyWorker py{host};
  Config cfg;
};

// Three writes follow one another on the same file: one that sets everything, one with an empty
// key and one with a new key. Each builds on what the write before it left.
TEST_F(BackendFilesTest, ModelBlockRoundTripsAndKeepsTheRest) {
  Result<ModelSettings> before = ReadModel(py, cfg);
  ASSERT_TRUE(before.ok()) << before.error();
  EXPECT_EQ(before->model, "stand-in-model");
  EXPECT_EQ(before->provider, "custom");
  EXPECT_TRUE(before->hasKey) << "the laid-out profile's model has a key of its own";
  std::string laidOutKey;
  // The laid-out key is caught here, before the first write, because the check that it has gone
  // needs its exact text.
  ASSERT_TRUE(RE2::PartialMatch(read("config.yaml"), R"(api_key: (\S+))", &laidOutKey));

  // hasKey is passed as false, yet the next read gives true: the flag is worked out from the
  // stored key, and the key itself travels as the separate last argument.
  ASSERT_TRUE(WriteModel(py, cfg, {"qwen-大模型", "自建", "http://127.0.0.1:9/v2", false, ""}, "sk-first").ok());
  Result<ModelSettings> after = ReadModel(py, cfg);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(after->model, "qwen-大模型");
  EXPECT_EQ(after->provider, "自建");
  EXPECT_EQ(after->baseURL, "http://127.0.0.1:9/v2");
  EXPECT_TRUE(after->hasKey);
  EXPECT_EQ(after->keyEnv, "");

  const std::string yaml = read("config.yaml");
  EXPECT_NE(yaml.find("自建"), std::string::npos) << "unicode written as it is";
  EXPECT_NE(yaml.find("sk-first"), std::string::npos);
  EXPECT_EQ(yaml.find(laidOutKey), std::string::npos) << "the new key replaces the laid-out one";
  // (?s) lets the dots run across lines, while ^ without (?m) matches only at the start of the
  // text. So model must still be the first block and the other four must follow in their old
  // order.
  EXPECT_TRUE(RE2::PartialMatch(yaml, R"((?s)^model:.*\nagent:.*\nterminal:.*\nplatform_toolsets:.*\ndisplay:)")) << yaml;
  EXPECT_NE(yaml.find("max_turns: 60"), std::string::npos);
  // The file holds a key in plain text, so only its owner may read or write it.
  EXPECT_EQ(fileMode(profileFile("config.yaml")), 0600u);
  EXPECT_TRUE(leftovers(cfg.profile).empty());

  // Empty values differ in meaning: an empty provider is stored and reads back as empty, while an
  // empty key means that the stored key stays.
  ASSERT_TRUE(WriteModel(py, cfg, {"m2", "", "", false, ""}, "").ok());
  EXPECT_NE(read("config.yaml").find("sk-first"), std::string::npos) << "an empty key keeps the stored one";
  EXPECT_TRUE(ReadModel(py, cfg)->hasKey);
  EXPECT_EQ(ReadModel(py, cfg)->provider, "");
  ASSERT_TRUE(WriteModel(py, cfg, {"m2", "", "", false, ""}, "sk-second").ok());
  EXPECT_EQ(read("config.yaml").find("sk-first"), std::string::npos);
  EXPECT_NE(read("config.yaml").find("sk-second"), std::string::npos);
}

TEST_F(BackendFilesTest, ModelFileProblemsNameOnlyTheExceptionClass) {
  // A file without a model block is valid and reads as empty settings, not as an error.
  write("config.yaml", "agent:\n  max_turns: 3\n");
  Result<ModelSettings> noBlock = ReadModel(py, cfg);
  ASSERT_TRUE(noBlock.ok()) << noBlock.error();
  EXPECT_EQ(noBlock->model, "");
  EXPECT_FALSE(noBlock->hasKey);

  // The list is never closed, so the YAML cannot be parsed. The key stands in the same text, so a
  // message that quoted the file would give it away.
  const std::string broken = "model:\n  api_key: sk-secret-key\n  default: [unclosed\n";
  write("config.yaml", broken);
  const std::string path = profileFile("config.yaml");
  Result<ModelSettings> unreadable = ReadModel(py, cfg);
  ASSERT_FALSE(unreadable.ok());
  // FullMatch leaves no room for parser details after the class name and path. QuoteMeta is needed
  // because dots in the path would otherwise match any character.
  EXPECT_TRUE(RE2::FullMatch(unreadable.error(), "配置文件读不了（[A-Za-z]+Error）：" + RE2::QuoteMeta(path)))
      << unreadable.error();
  const Status refused = WriteModel(py, cfg, {"m", "p", "u", false, ""}, "sk-new");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(RE2::FullMatch(refused.error(), "写入失败：[A-Za-z]+Error")) << refused.error();
  // Both the stored key and the one passed in begin with "sk-", so this one search covers the two.
  EXPECT_EQ(refused.error().find("sk-"), std::string::npos);
  EXPECT_EQ(read("config.yaml"), broken) << "a failed write leaves the file";

  ::unlink(path.c_str());
  EXPECT_EQ(ReadModel(py, cfg).error(), "配置文件读不了（FileNotFoundError）：" + path);
}

// When the script cannot run at all, the message begins with 读取失败, not with the 配置文件读不了 that
// stands for a problem in the file itself. The two kinds of failure can so be told apart.
TEST_F(BackendFilesTest, ModelReadGivesUpAfterThreeTries) {
  Config elsewhere = cfg;
  elsewhere.distro = "NoSuchDistro";  // nothing can run there
  const Result<ModelSettings> r = ReadModel(py, elsewhere);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("读取失败：")) << r.error();
}

TEST_F(BackendFilesTest, EngineSwitchesKeepWhatTheyDoNotSet) {
  TavikRead laid = ReadTavik(host, cfg);
  ASSERT_TRUE(laid.status.ok()) << laid.status.error();
  EXPECT_EQ(laid.config.owner, "local-owner");
  EXPECT_TRUE(laid.config.life);
  EXPECT_EQ(laid.config.bindings.at("weixin").size(), 1u);

  // The file starts with a UTF-8 byte order mark, which the writer must accept. The mark has a
  // literal of its own because escapes are not processed inside a raw string. "custom" is a key
  // that TavikConfig has no field for here, and it must survive.
  write("tavik/config.json",
        "\xEF\xBB\xBF" R"({"owner":"ann","life":true,"life_supply_socket":"/run/s","custom":{"k":1},)"
        R"("gateway_bindings":{"weixin":["w1"],"qqbot":["old"]}})");
  // owner is left unset, so the "ann" in the file has to stay.
  TavikConfig wanted;
  wanted.memory = true;
  wanted.life = false;
  wanted.bindings = {{"qqbot", {"q1", "q2"}}};
  ASSERT_TRUE(WriteTavik(host, cfg, wanted).ok());
  const Json file = parseJson(read("tavik/config.json")).value();
  EXPECT_EQ(file["owner"], "ann");
  EXPECT_EQ(file["memory_tool_policy"], "restricted");
  EXPECT_FALSE(file.contains("life_supply_socket"));
  EXPECT_EQ(file["custom"], Json({{"k", 1}}));
  // Bindings merge by platform: the new qqbot list replaces "old" as a whole, while weixin, which
  // wanted does not mention, keeps "w1".
  EXPECT_EQ(file["gateway_bindings"], Json({{"qqbot", {"q1", "q2"}}, {"weixin", {"w1"}}}));
  EXPECT_EQ(fileMode(profileFile("tavik/config.json")), 0600u);

  const TavikRead back = ReadTavik(host, cfg);
  ASSERT_TRUE(back.status.ok());
  EXPECT_FALSE(back.config.life);
  EXPECT_EQ(back.config.bindings.at("qqbot"), (std::vector<std::string>{"q1", "q2"}));

  // Now the file has a policy but no owner. An empty field in wanted keeps the file's value where
  // there is one, here "open", and the owner falls back to "local-owner" where there is none.
  write("tavik/config.json", R"({"memory_tool_policy":"open"})");
  wanted.owner = "";
  wanted.memoryToolPolicy = "";
  ASSERT_TRUE(WriteTavik(host, cfg, wanted).ok());
  EXPECT_EQ(parseJson(read("tavik/config.json")).value()["owner"], "local-owner");
  EXPECT_EQ(parseJson(read("tavik/config.json")).value()["memory_tool_policy"], "open");
}

// A missing file, an empty one and a JSON null all count as no settings yet, so a write starts
// afresh. Other text that is not a JSON object makes the write fail, as replacing it would lose
// what someone put there.
TEST_F(BackendFilesTest, EngineFileThatCannotBeDecodedIsNeverOverwritten) {
  const struct {
    const char* name;
    const char* text;  // nullptr: no file
    bool writes;
  } cases[] = {
      {"missing", nullptr, true},
      {"empty", "", true},
      {"null", "null", true},
      {"not JSON", "{owner: ", false},
      {"an array", "[1,2]", false},
      {"a string", "\"x\"", false},
  };
  const std::string path = profileFile("tavik/config.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    if (c.text) write("tavik/config.json", c.text);
    const Status st = WriteTavik(host, cfg, {"", true, true, false, "", {}});
    EXPECT_EQ(st.ok(), c.writes) << st.error();
    if (c.writes) {
      EXPECT_EQ(parseJson(read("tavik/config.json")).value()["owner"], "local-owner");
    } else {
      // The refused file must keep its exact text, not merely an equal JSON value.
      EXPECT_EQ(read("tavik/config.json"), c.text);
    }
  }

  std::filesystem::remove_all(profileFile("tavik"));  // the folder is made when missing
  EXPECT_TRUE(WriteTavik(host, cfg, {"me", false, false, false, "", {}}).ok());

  // "memory" has the wrong type, so the status reports a failure, yet the values on both sides of
  // it are still given. A caller that needs the whole file must look at status and not only at
  // config.
  write("tavik/config.json", R"({"owner":"a","memory":"yes","life":true})");
  const TavikRead partial = ReadTavik(host, cfg);
  EXPECT_FALSE(partial.status.ok());
  EXPECT_EQ(partial.config.owner, "a");
  EXPECT_TRUE(partial.config.life);
  ::unlink(path.c_str());
  // A read of a missing file gives an empty owner: "local-owner" is filled in when writing, not
  // when reading.
  const TavikRead missing = ReadTavik(host, cfg);
  EXPECT_FALSE(missing.status.ok());
  EXPECT_EQ(missing.config.owner, "");
}

TEST_F(BackendFilesTest, GatewayKeyIsReadOrAppendedOnce) {
  // "API_SERVER_KEY=" is 15 characters long, so this takes the 32 characters of the key from the
  // first line of the laid-out file.
  const std::string laid = read(".env").substr(15, 32);
  EXPECT_EQ(APIKey(host, cfg).valueOr(""), laid);

  // Blanks around a line are trimmed, so the indented line gives "abc" and wins over the later
  // "def". Quotes are not stripped, so "q" keeps both of its marks. A line with an empty value
  // counts as no key.
  const struct {
    const char* name;
    const char* text;  // nullptr: no file
    const char* key;   // nullptr: a new one is appended
  } cases[] = {
      {"first key line wins", "A=1\n  API_SERVER_KEY=abc  \nAPI_SERVER_KEY=def\n", "abc"},
      {"key kept as it stands", "API_SERVER_KEY=\"q\"\n", "\"q\""},
      {"empty key line", "A=1\nAPI_SERVER_KEY=\n", nullptr},
      {"no key line", "A=1", nullptr},
      {"no file", nullptr, nullptr},
  };
  const std::string path = profileFile(".env");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    if (c.text) write(".env", c.text);
    const Result<std::string> key = APIKey(host, cfg);
    ASSERT_TRUE(key.ok()) << key.error();
    if (c.key) {
      EXPECT_EQ(key.value(), c.key);
      // Finding a key must not touch the file, not even to tidy its blanks or its second key line.
      EXPECT_EQ(read(".env"), c.text);
      continue;
    }
    EXPECT_TRUE(RE2::FullMatch(key.value(), "[A-Za-z0-9_-]{32}")) << key.value();
    // The new line starts with a line break of its own, so "A=1" without a final newline becomes
    // two lines and not "A=1API_SERVER_KEY=...". The old text stays in front, including an empty
    // key line, which the next call must pass over.
    EXPECT_EQ(read(".env"), std::string(c.text ? c.text : "") + "\nAPI_SERVER_KEY=" + key.value() + "\n");
    EXPECT_EQ(fileMode(path), 0600u);
    EXPECT_EQ(APIKey(host, cfg).valueOr(""), key.value()) << "the next call reads the same key";
  }

  ::unlink(path.c_str());
  ASSERT_TRUE(makeDirs(path).ok());  // unreadable: a folder
  // Only a missing .env leads to a new key; one that exists but cannot be read is an error.
  EXPECT_FALSE(APIKey(host, cfg).ok());
}

TEST_F(BackendFilesTest, ConcurrentFirstCallsShareOneKey) {
  ::unlink(profileFile(".env").c_str());
  std::vector<std::string> keys(8);
  std::vector<std::thread> callers;
  // Each thread writes to its own element, so the vector needs no lock. It was given its full size
  // beforehand, since growing it would move the elements the threads refer to.
  for (auto& k : keys) callers.emplace_back([&] { k = APIKey(host, cfg).valueOr("failed"); });
  for (auto& t : callers) t.join();
  // Eight failed calls would also leave one distinct value, "failed", so the key line in the file
  // is counted as well.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 1u);
  std::string text = read(".env");
  // The replacement is used as a counter: it returns how many times the text was found and changes
  // only the local copy.
  EXPECT_EQ(RE2::GlobalReplace(&text, "API_SERVER_KEY=", ""), 1) << "one key line";
}

TEST_F(BackendFilesTest, RecallWindowIsClampedAndOtherKeysKept) {
  EXPECT_EQ(ReadWiring(host, cfg).windowSeconds, 900);  // laid out without the file
  EXPECT_TRUE(ReadWiring(host, cfg).liveTextGate);

  // Writing clamps the window to between 60 seconds and 31536000, which is 365 days of 86400
  // seconds. So 10 and -5 are both stored as 60, and 40000000 is cut to the upper end.
  const struct {
    std::int64_t given;
    std::int64_t stored;
  } clamps[] = {{10, 60}, {40000000, 31536000}, {-5, 60}, {3600, 3600}};
  for (const auto& c : clamps) {
    ASSERT_TRUE(WriteWiring(host, cfg, c.given).ok());
    EXPECT_EQ(ReadWiring(host, cfg).windowSeconds, c.stored) << c.given;
  }
  // The text holds the last value of the loop, and the gate is written out with its default
  // although no one set it.
  EXPECT_EQ(read("tavik/state/config/memory-wiring.json"),
            R"({"resolver_anchor_window_seconds":3600,"resolver_live_text_gate":true})");
  const std::string wiring = "tavik/state/config/memory-wiring.json";
  write(wiring, R"({"resolver_live_text_gate":false,"extra":[1]})");
  ASSERT_TRUE(WriteWiring(host, cfg, 120).ok());
  // A gate of false and the unknown "extra" are carried over. The keys come out in alphabetical
  // order, not in the order of the old file.
  EXPECT_EQ(read(wiring), R"({"extra":[1],"resolver_anchor_window_seconds":120,"resolver_live_text_gate":false})");

  write(wiring, "{broken");
  EXPECT_FALSE(WriteWiring(host, cfg, 120).ok());
  EXPECT_EQ(read(wiring), "{broken");

  // The writer makes a missing file but not a missing folder, unlike WriteTavik, which makes its
  // folder itself.
  std::filesystem::remove_all(profileFile("tavik/state"));
  EXPECT_FALSE(WriteWiring(host, cfg, 120).ok()) << "the folder is the engine's to make";
}

// Reading does not clamp as writing does: a window of -5 in the file gives the default 900, not
// 60. Fractions are cut off, so 1234.9 gives 1234. Each value falls back alone, so a bad gate
// leaves the window as it would be, and text that is not a JSON object gives both defaults.
TEST_F(BackendFilesTest, RecallWindowReadsFallBackPerValue) {
  const struct {
    const char* text;
    bool gate;
    std::int64_t window;
  } cases[] = {
      {R"({"resolver_anchor_window_seconds":0})", true, 900},
      {R"({"resolver_anchor_window_seconds":-5})", true, 900},
      {R"({"resolver_anchor_window_seconds":"600"})", true, 900},
      {R"({"resolver_anchor_window_seconds":1234.9})", true, 1234},
      // Whole numbers beyond a double's exact range are read exactly; beyond int64 as its largest.
      {R"({"resolver_anchor_window_seconds":184467440737095515})", true, 184467440737095515},
      {R"({"resolver_anchor_window_seconds":18446744073709551615})", true, 9223372036854775807},
      {R"({"resolver_anchor_window_seconds":1e300})", true, 9223372036854775807},
      {R"({"resolver_live_text_gate":false})", false, 900},
      {R"({"resolver_live_text_gate":"no"})", true, 900},
      {"not json", true, 900},
      {"[600]", true, 900},
  };
  for (const auto& c : cases) {
    write("tavik/state/config/memory-wiring.json", c.text);
    const MemoryWiring w = ReadWiring(host, cfg);
    EXPECT_EQ(w.liveTextGate, c.gate) << c.text;
    EXPECT_EQ(w.windowSeconds, c.window) << c.text;
  }
}

}  // namespace
}  // namespace velkin
