// The engine config wired to the day service: the key table on its own, the rewrite of the file
// on a laid-out profile (whole or not at all, under the lock that the engine switches share), and
// the plugin copies and one-time backups beside it.
#include "living/runtime/engine_wiring.h"
#include "living/runtime/runtime_files.h"

#include "common/files.h"
#include "conversation/profile/tavik_config.h"
#include "platform/wsl_host.h"
#include "support/fake_wsl_host.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

namespace velkin {
namespace {

// The port and day root reappear as literals in phoneBlock and fullInstance, so a change here has
// to be made there too. Distro, root and profile stay unset; the file tests fill them in from
// their temporary layout.
Config dayConfig() {
  Config cfg;
  cfg.dayRoot = "/home/ann/.velkin-day";
  cfg.dayPort = 3831;
  return cfg;
}

// Sets each value the wiring copies from an instance, so the key table can set it against a
// default-constructed one, where the fallbacks apply.
DayInstanceMeta fullInstance() {
  DayInstanceMeta meta;
  meta.supplySocket = "/run/day/supply.sock";
  meta.worldBodySocket = "/run/day/body.sock";
  meta.subject = "wuting";
  meta.artifactGrantId = "grant-1";
  meta.profileHome = "/home/ann/.velkin-day/home";
  return meta;
}

// Only two values vary between rows. The others follow from dayConfig: the address is loopback
// with port 3831, and the capability file lies under the day root. The profile home is the
// instance's own, or the day root when the instance has none.
Json phoneBlock(bool privateArtifacts, const std::string& profileHome) {
  return {{"enabled", true},
          {"write_enabled", true},
          {"private_artifacts", privateArtifacts},
          {"base_url", "http://127.0.0.1:3831"},
          {"day_root", "/home/ann/.velkin-day"},
          {"profile_home", profileHome},
          {"capability_file", "/home/ann/.velkin-day/run/phone-capability.json"}};
}

// Exercises the wiring on values in memory, without file or lock. Owner, memory and the tool
// policy are defaults, written only where the key is absent, and a null counts as present. Life is
// kept only if it is boolean, so "yes" becomes true. With life off the supply socket is removed
// even though the instance offers one.
TEST(EngineWiring, KeyTable) {
  const DayInstanceMeta full = fullInstance();
  const DayInstanceMeta empty;
  const struct {
    const char* name;
    Json before;
    // Held by reference, so the two instances above must outlive the table.
    const DayInstanceMeta& instance;
    // An empty instance leaves old sockets and the old grant in place, but not the subject: "old"
    // is replaced with "tavik". The phone block is rebuilt rather than merged, which is why a
    // token disappears and enabled:false turns true.
    Json after;
  } cases[] = {
      {"empty config, full instance", Json::object(), full,
       {{"owner", "local-owner"},
        {"life", true},
        {"memory", true},
        {"memory_tool_policy", "restricted"},
        {"world_body_socket", "/run/day/body.sock"},
        {"life_supply_subject", "wuting"},
        {"life_supply_artifact_grant", "grant-1"},
        {"life_supply_socket", "/run/day/supply.sock"},
        {"phone", phoneBlock(true, "/home/ann/.velkin-day/home")}}},
      {"life off loses the supply socket; present keys, null included, are kept",
       {{"life", false}, {"life_supply_socket", "/old"}, {"owner", nullptr}, {"memory", false},
        {"memory_tool_policy", "open"}, {"custom", {1, 2}}},
       full,
       {{"owner", nullptr},
        {"life", false},
        {"memory", false},
        {"memory_tool_policy", "open"},
        {"custom", {1, 2}},
        {"world_body_socket", "/run/day/body.sock"},
        {"life_supply_subject", "wuting"},
        {"life_supply_artifact_grant", "grant-1"},
        {"phone", phoneBlock(true, "/home/ann/.velkin-day/home")}}},
      {"life \"yes\" becomes true; an empty instance keeps the old values",
       {{"life", "yes"}, {"world_body_socket", "/old/body"}, {"life_supply_socket", "/old/supply"},
        {"life_supply_artifact_grant", "old-grant"}, {"life_supply_subject", "old"}},
       empty,
       {{"owner", "local-owner"},
        {"life", true},
        {"memory", true},
        {"memory_tool_policy", "restricted"},
        {"world_body_socket", "/old/body"},
        {"life_supply_subject", "tavik"},
        {"life_supply_artifact_grant", "old-grant"},
        {"life_supply_socket", "/old/supply"},
        {"phone", phoneBlock(true, "/home/ann/.velkin-day")}}},
      {"an old phone block with extras: only its boolean private_artifacts survives",
       {{"life", true}, {"phone", {{"private_artifacts", false}, {"token", "x"}, {"enabled", false}}}}, empty,
       {{"owner", "local-owner"},
        {"life", true},
        {"memory", true},
        {"memory_tool_policy", "restricted"},
        {"life_supply_subject", "tavik"},
        {"phone", phoneBlock(false, "/home/ann/.velkin-day")}}},
      {"a private_artifacts that is not a boolean counts as true",
       {{"life", true}, {"phone", {{"private_artifacts", "no"}}}}, empty,
       {{"owner", "local-owner"},
        {"life", true},
        {"memory", true},
        {"memory_tool_policy", "restricted"},
        {"life_supply_subject", "tavik"},
        {"phone", phoneBlock(true, "/home/ann/.velkin-day")}}},
  };
  for (const auto& c : cases) {
    // The wiring edits its argument in place, so each row works on a copy and the table stays
    // constant.
    Json config = c.before;
    wireEngineConfig(config, c.instance, dayConfig());
    // Equality covers the whole object, so a key that should have been removed fails the row just
    // as a missing one does.
    EXPECT_EQ(config, c.after) << c.name << "\n" << config.dump();
  }
}

// Gives each test its own backend tree in a temporary directory and a config pointing at it, so
// the rewrite works on real files with real permissions.
class EngineFileTest : public ::testing::Test {
 protected:
  EngineFileTest() : layout(layOutBackend(dir.path())) {
    // This replaces the whole config, so it must come before the distro, root and profile are set
    // or it would wipe them.
    cfg = dayConfig();
    cfg.distro = host.distroName();
    cfg.root = layout["root"];
    cfg.profile = layout["profile"];
    path = joinPath(cfg.profile, "tavik/config.json");
  }
  std::string read() const { return readFile(path).bytes; }

  // Must stay declared before layout: members are initialised in declaration order, and layout is
  // built from this directory's path. It is also destroyed after the members below it.
  TempDir dir;
  Json layout;
  LocalWslHost host;
  Config cfg;
  std::string path;
};

// Text that is missing, empty or null counts as an empty config and is written out in full; text
// that is broken or not an object is refused, since rewriting it would destroy content that could
// not be read.
TEST_F(EngineFileTest, RewrittenWholeSortedOrNotAtAll) {
  const struct {
    const char* name;
    // Null and "" are different starting states: no file at all, and a file of zero bytes.
    const char* text;  // nullptr: no file
    bool writes;
  } cases[] = {
      {"missing", nullptr, true},
      {"empty", "", true},
      {"null", "null", true},
      {"with a byte-order mark", "\xEF\xBB\xBF{\"zeta\":1}", true},
      {"not JSON", "{owner: ", false},
      {"an array", "[1]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    if (c.text) {
      ASSERT_TRUE(writeFileAtomic(path, c.text).ok());
    }
    const Status st = rewriteEngineConfig(host, cfg, fullInstance());
    EXPECT_EQ(st.ok(), c.writes) << st.error();
    if (!c.writes) {
      // A refused rewrite has to leave the bytes exactly as they were, broken text included.
      EXPECT_EQ(read(), c.text);
      continue;
    }
    const std::string text = read();
    EXPECT_TRUE(text.starts_with("{\n  \"")) << text;  // two-space indentation
    const Json file = parseJson(text).value();
    EXPECT_EQ(file["phone"]["base_url"], "http://127.0.0.1:3831");
    std::vector<std::string> keys;
    for (const auto& [key, value] : file.items()) keys.push_back(key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Only the byte-order-mark row carries a key of its own; it shows that the mark is skipped and
    // the object after it is still read and kept.
    if (c.text && std::string_view(c.text).find("zeta") != std::string_view::npos) {
      EXPECT_EQ(file["zeta"], 1);
    }
    struct stat st2{};
    ASSERT_EQ(::stat(path.c_str(), &st2), 0);
    // The mask removes the file-type bits from the mode, leaving read and write for the owner and
    // nothing for others.
    EXPECT_EQ(st2.st_mode & 0777, 0600u);
  }
}

// Both writers read the file, change their own keys and write it all back. Without a common lock,
// one could read before the other's write and then overwrite it, dropping a binding. Each switch
// passes a single binding, so finding qq0 to qq14 at the end also shows that earlier bindings are
// merged and not replaced.
TEST_F(EngineFileTest, ARewriteRacingTheEngineSwitchesLosesNoKey) {
  // A jthread joins when destroyed, so a failed assertion in the loop below can return early
  // without leaving this thread running on dead references.
  std::jthread switches([&] {
    for (int i = 0; i < 15; ++i) {
      TavikConfig wanted;
      wanted.life = true;
      wanted.bindings = {{"qq" + std::to_string(i), {"id"}}};
      ASSERT_TRUE(WriteTavik(host, cfg, wanted).ok());
    }
  });
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(rewriteEngineConfig(host, cfg, fullInstance()).ok());
  // The file is read only after both writers are done; reading earlier could miss the last
  // bindings.
  switches.join();
  const Json file = parseJson(read()).value();
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(file["gateway_bindings"].contains("qq" + std::to_string(i))) << i;
  // The wiring's keys must survive as well, whichever writer happened to finish last.
  EXPECT_EQ(file["phone"]["base_url"], "http://127.0.0.1:3831");
  EXPECT_EQ(file["life_supply_socket"], "/run/day/supply.sock");
}

TEST(RuntimeFiles, CopyOnlyWhatChangedAndBackUpOnce) {
  FakeWslHost host;
  const std::string source = host.sharePath("Debian", "/root/plugins/tavik/plugin.yaml");
  const std::string target = host.sharePath("Debian", "/profile/plugins/tavik/plugin.yaml");

  // A failed copy must not leave an empty or partial target behind, which the next check confirms.
  EXPECT_FALSE(copyFileIfChanged(host, source, target, 0644).ok());  // no source
  EXPECT_FALSE(host.content("Debian", "/profile/plugins/tavik/plugin.yaml"));

  host.addFile("Debian", "/root/plugins/tavik/plugin.yaml", "name: tavik\n");
  host.addFile("Debian", "/profile/plugins/tavik/plugin.yaml", "name: old\n");
  // The backup has to come before the copy, because afterwards the target no longer holds the old
  // text.
  backupOnce(host, target);
  ASSERT_TRUE(copyFileIfChanged(host, source, target, 0644).ok());
  EXPECT_EQ(host.content("Debian", "/profile/plugins/tavik/plugin.yaml"), "name: tavik\n");
  EXPECT_EQ(host.content("Debian", "/profile/plugins/tavik/plugin.yaml.bak-rc1"), "name: old\n");

  backupOnce(host, target);  // an existing backup is never refreshed
  // The target now reads "name: tavik", so a refreshed backup would have lost the only copy of
  // "name: old".
  EXPECT_EQ(host.content("Debian", "/profile/plugins/tavik/plugin.yaml.bak-rc1"), "name: old\n");

  host.failReads("Debian", "/profile/tavik/config.json", "permission denied");
  backupOnce(host, host.sharePath("Debian", "/profile/tavik/config.json"));  // unreadable: no backup
  EXPECT_FALSE(host.content("Debian", "/profile/tavik/config.json.bak-rc1"));
}

}  // namespace
}  // namespace velkin
