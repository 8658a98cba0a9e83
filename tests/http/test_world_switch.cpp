// Moving the companion between towns over HTTP (POST /api/v07/worldgen {action "switch"}) on a
// backend laid out by sim/layout, asserted on the folders: the day root, the town archive beside
// it and the active-world record. No town's history may be lost: a failing or hanging init, a
// desktop that dies in the middle of a move and a start sequence asked mid-switch all leave every
// town whole. Each test stops the day service it started (TownBackend).
#include "common/files.h"
#include "common/config_store.h"
#include "living/runtime/day_runtime.h"
#include "living/world/town_snippets.h"
#include "platform/py_worker.h"
#include "support/sim_fixture.h"
#include "support/town_backend.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <future>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

std::string text(const std::string& path) { return readFile(path).bytes; }

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Archive entries that were set aside under a slug ("<slug>.<stamp>").
std::vector<std::string> setAside(const std::vector<std::string>& names, const std::string& slug) {
  std::vector<std::string> found;
  for (const std::string& n : names) {
    if (startsWith(n, slug + ".")) found.push_back(n);
  }
  return found;
}

// The limit only guards against a hang.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 90s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class WorldSwitchTest : public ::testing::Test {
 protected:
  // The default town lives, with a diary entry only it has.
  void liveInWuting() {
    town.startDay();
    ASSERT_EQ(town.dayWorld(), "wuting");
    ASSERT_TRUE(writeFileAtomic(joinPath(town.dayRoot(), "diary.txt"), "wuting day one").ok());
  }
  std::string builtin(const std::string& slug) const { return town.root() + "/examples/worlds/" + slug; }

  TownBackend town;
};

TEST_F(WorldSwitchTest, ANewTownIsInitialisedAndTheOldOneComesBackWhole) {
  liveInWuting();

  const Json there = town.switchTo(" Qinghe ");
  EXPECT_EQ(there["ok"], true) << there.dump();
  EXPECT_EQ(there["switched"], true);
  EXPECT_EQ(there["slug"], "qinghe");
  EXPECT_EQ(there["active_world"], "qinghe");
  EXPECT_EQ(there["name"], "青禾镇");
  EXPECT_EQ(there["old_slug"], "wuting");
  EXPECT_EQ(there["restored"], false);
  EXPECT_EQ(there["package_dir"], builtin("qinghe"));
  EXPECT_EQ(there["day_online"], true);
  EXPECT_EQ(there["editor_reloaded"], false);
  // wuting's whole day root is filed under its slug; the new one came from the package folder.
  EXPECT_EQ(text(town.archive("wuting/diary.txt")), "wuting day one");
  EXPECT_EQ(town.dayWorld(), "qinghe");
  EXPECT_EQ(town.record(), (Json{{"slug", "qinghe"}, {"package_dir", builtin("qinghe")}}));
  EXPECT_EQ(text(joinPath(town.dayRoot(), "velkin-active-world.json")).back(), '\n');
  const std::vector<Json> calls = town.commandCalls();
  ASSERT_FALSE(calls.empty());
  const Json init = calls.front();
  EXPECT_EQ(init["command"], "init");
  const std::vector<std::string> argv = init["argv"];
  EXPECT_NE(std::find(argv.begin(), argv.end(), "--starter-reading"), argv.end());
  EXPECT_NE(std::find(argv.begin(), argv.end(), builtin("qinghe")), argv.end());
  EXPECT_TRUE(town.dayOnline());
  EXPECT_FALSE(fileExists(town.journal()));

  ASSERT_TRUE(writeFileAtomic(joinPath(town.dayRoot(), "diary.txt"), "qinghe day one").ok());
  const Json back = town.switchTo("wuting");
  EXPECT_EQ(back["ok"], true) << back.dump();
  EXPECT_EQ(back["restored"], true);
  EXPECT_EQ(back["old_slug"], "qinghe");
  EXPECT_EQ(text(joinPath(town.dayRoot(), "diary.txt")), "wuting day one");
  EXPECT_EQ(text(town.archive("qinghe/diary.txt")), "qinghe day one");
  EXPECT_EQ(town.archived(), (std::vector<std::string>{"qinghe"}));
  EXPECT_EQ(town.record()["slug"], "wuting");
  EXPECT_TRUE(town.dayOnline());

  // Already active: nothing moves, the day service only keeps running.
  const Json again = town.switchTo("wuting");
  EXPECT_EQ(again, (Json{{"ok", true}, {"switched", true}, {"already_active", true}, {"slug", "wuting"},
                         {"active_world", "wuting"}, {"name", standInWorld()["town"]["name"]}, {"day_online", true}}));
  EXPECT_EQ(town.archived(), (std::vector<std::string>{"qinghe"}));
}

TEST_F(WorldSwitchTest, AnOlderArchiveOfTheOldTownIsSetAsideNotDeleted) {
  liveInWuting();
  // No record: the world copy names the town. An archive of it already exists.
  ASSERT_TRUE(makeDirs(town.archive("wuting")).ok());
  ASSERT_TRUE(writeFileAtomic(town.archive("wuting/older.txt"), "an older wuting").ok());
  ASSERT_FALSE(fileExists(joinPath(town.dayRoot(), "velkin-active-world.json")));

  const Json there = town.switchTo("qinghe");
  EXPECT_EQ(there["ok"], true) << there.dump();
  EXPECT_EQ(text(town.archive("wuting/diary.txt")), "wuting day one");
  const std::vector<std::string> aside = setAside(town.archived(), "wuting");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(text(town.archive(aside[0] + "/older.txt")), "an older wuting");
}

TEST_F(WorldSwitchTest, AUserPackageWinsOverTheBuiltInOne) {
  liveInWuting();
  town.addUserPackage("qinghe", {{"world_id", "qinghe"}, {"name", "我的青禾"}});
  const Json there = town.switchTo("qinghe");
  EXPECT_EQ(there["ok"], true) << there.dump();
  EXPECT_EQ(there["name"], "我的青禾");
  EXPECT_EQ(there["package_dir"], town.userPackage("qinghe"));
  EXPECT_EQ(town.record()["package_dir"], town.userPackage("qinghe"));
}

TEST_F(WorldSwitchTest, AnInitRefusingStarterReadingIsRunAgainWithoutIt) {
  liveInWuting();
  town.scriptNewDayRoots({{"init", {{"refuse_starter_reading", true}}}});
  const Json there = town.switchTo("qinghe");
  EXPECT_EQ(there["ok"], true) << there.dump();
  std::vector<bool> withReading;
  for (const Json& call : town.commandCalls()) {
    if (call["command"] != "init") continue;
    const std::vector<std::string> argv = call["argv"];
    withReading.push_back(std::find(argv.begin(), argv.end(), "--starter-reading") != argv.end());
  }
  EXPECT_EQ(withReading, (std::vector<bool>{true, false}));
  EXPECT_EQ(town.dayWorld(), "qinghe");
}

// A new town's init that fails or outlives its limit: the old day root is back as it was, the
// partial new one is set aside, the day service runs again on the old town.
TEST_F(WorldSwitchTest, AFailedOrHangingInitPutsTheOldTownBack) {
  struct Case {
    const char* name;
    Json init;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"fails", {{"exit", 3}}, "初始化新小镇存档失败：init failed (scripted)"},
      {"hangs", {{"delay_ms", 600000}}, "初始化新小镇存档失败：velkin_day init timed out"},
  };
  liveInWuting();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    town.scriptNewDayRoots({{"init", c.init}});
    const Json reply = town.switchTo("qinghe");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(reply.value("reason", "").find(c.reasonPart), std::string::npos) << reply.dump();
    EXPECT_EQ(text(joinPath(town.dayRoot(), "diary.txt")), "wuting day one");
    EXPECT_EQ(town.dayWorld(), "wuting");
    EXPECT_TRUE(town.dayOnline());
    EXPECT_FALSE(fileExists(town.journal()));
    EXPECT_FALSE(fileExists(town.archive("wuting")));
    EXPECT_EQ(processesWithCommandLine(builtin("qinghe")), std::vector<pid_t>{});
  }
  // Each attempt's partial day root is kept aside under the new town's slug.
  EXPECT_EQ(setAside(town.archived(), "qinghe").size(), 2u);
}

TEST_F(WorldSwitchTest, RefusesBadSlugsAndDayRootsBeforeStoppingAnything) {
  liveInWuting();
  struct Case {
    const char* slug;     // null: the body names none
    std::string dayRoot;  // empty: the laid-out one
    const char* reason;
  };
  const std::string backendDir = town.parent();
  const char* badSlug = "小镇英文代号仅支持小写字母、数字、下划线或连字符（2至40位）";
  const Case cases[] = {
      {"x", "", badSlug},
      {"a b", "", badSlug},
      {nullptr, "", badSlug},
      {"", "", badSlug},
      {"world-package", "", badSlug},
      {"../qinghe", "", badSlug},
      {"q", " ", badSlug},  // the slug is refused before the day root is looked at
      {"nowhere", "", "找不到小镇世界包：nowhere"},
      {"qinghe", " ", "尚未配置 DayRoot 目录"},
      {"qinghe", ".", "DayRoot 路径格式无效"},
      {"qinghe", "/", "DayRoot 路径格式无效"},
      {"qinghe", "relative/day", "DayRoot 路径格式无效"},
      {"qinghe", backendDir, "DayRoot 路径格式无效"},                   // holds the root and profile
      {"qinghe", town.root() + "/../profile/..", "DayRoot 路径格式无效"},  // not a clean path
  };
  const Config laidOut = town.cfg();
  for (const Case& c : cases) {
    SCOPED_TRACE((c.slug ? c.slug : "(no slug)") + std::string(" at ") + c.dayRoot);
    Config cfg = laidOut;
    if (!c.dayRoot.empty()) cfg.dayRoot = c.dayRoot;
    town.server().desk().config().replace(cfg);
    const Json reply = c.slug ? town.switchTo(c.slug) : town.post("/api/v07/worldgen", {{"action", "switch"}});
    EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", c.reason}}));
    town.server().desk().config().replace(laidOut);
    EXPECT_TRUE(town.dayOnline());
    EXPECT_EQ(text(joinPath(town.dayRoot(), "diary.txt")), "wuting day one");
  }
  EXPECT_TRUE(town.archived().empty());
}

TEST_F(WorldSwitchTest, RefusesADayRootOnAnotherFilesystemThanTheArchive) {
  struct stat shm {}, here {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(town.parent().c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second filesystem to put the day root on";
  }
  liveInWuting();
  char shmDir[] = "/dev/shm/velkin-day-XXXXXX";
  ASSERT_NE(::mkdtemp(shmDir), nullptr);
  const std::string link = joinPath(town.parent(), "day-elsewhere");
  ASSERT_EQ(::symlink(shmDir, link.c_str()), 0);
  Config cfg = town.cfg();
  const Config laidOut = cfg;
  cfg.dayRoot = link;
  town.server().desk().config().replace(cfg);
  const Json reply = town.switchTo("qinghe");
  town.server().desk().config().replace(laidOut);
  EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", "小镇存档目录与 DayRoot 不在同一文件系统"}}));
  EXPECT_TRUE(town.dayOnline());
  ::rmdir(shmDir);
}

TEST_F(WorldSwitchTest, AStartAskedMidSwitchWaitsAndFindsTheNewTown) {
  liveInWuting();
  town.scriptNewDayRoots({{"init", {{"delay_ms", 1500}}}});
  std::future<Json> switching = std::async(std::launch::async, [&] { return town.switchTo("qinghe"); });
  ASSERT_TRUE(waitFor([&] { return fileExists(town.journal()); }));
  // Another start sequence (the supervisor, the tray, a route) arrives while the day root is away.
  const Config cfg = town.cfg();
  town.server().desk().dayRuntime().ensureV05Runtime(nullptr, cfg);
  EXPECT_FALSE(fileExists(town.journal()));
  EXPECT_EQ(town.dayWorld(), "qinghe");
  EXPECT_EQ(switching.get()["ok"], true);
  EXPECT_EQ(text(town.archive("wuting/diary.txt")), "wuting day one");
  int inits = 0;
  for (const Json& call : town.commandCalls()) inits += call["command"] == "init";
  EXPECT_EQ(inits, 1);
}

// The desktop dies in the middle of a move: its switch program and the new town's init are still
// running, the old day root is in the archive. The next start sequence ends them, puts the old
// town back and starts it.
TEST_F(WorldSwitchTest, TheNextStartUndoesASwitchCutShortByTheDesktopsDeath) {
  liveInWuting();
  const Config cfg = town.cfg();
  town.server().desk().dayRuntime().stopV05Runtime(nullptr, cfg);
  town.scriptNewDayRoots({{"init", {{"delay_ms", 60000}}}});
  const Json input{{"root", cfg.root},
                   {"day_root", cfg.dayRoot},
                   {"slug", "qinghe"},
                   {"target_dir", builtin("qinghe")},
                   {"archive_dir", town.archive()},
                   {"journal", town.journal()},
                   {"init_limit_s", 120}};
  const std::string program = joinPath(town.parent(), "switch.py");
  ASSERT_TRUE(writeFileAtomic(program, pyScriptWithInput(townSwitchSnippet(), input)).ok());
  const pid_t desktopRun = spawnInOwnGroup({"python3", program});
  ASSERT_TRUE(waitFor([&] { return text(town.journal()).find("\"init\"") != std::string::npos; }));
  // The init has begun to lay out the new day root.
  ASSERT_TRUE(waitFor([&] { return fileExists(joinPath(town.dayRoot(), "sim/calls.jsonl")); }));
  ::kill(-desktopRun, SIGKILL);  // the desktop's own group goes; the init, in a session of its own, stays
  ::waitpid(desktopRun, nullptr, 0);
  EXPECT_FALSE(processesWithCommandLine(builtin("qinghe")).empty());
  EXPECT_FALSE(fileExists(joinPath(town.dayRoot(), "diary.txt")));

  town.startDay();
  EXPECT_FALSE(fileExists(town.journal()));
  EXPECT_EQ(processesWithCommandLine(builtin("qinghe")), std::vector<pid_t>{});
  EXPECT_EQ(text(joinPath(town.dayRoot(), "diary.txt")), "wuting day one");
  EXPECT_EQ(town.dayWorld(), "wuting");
  EXPECT_TRUE(town.dayOnline());
  EXPECT_EQ(setAside(town.archived(), "qinghe").size(), 1u);
  EXPECT_FALSE(fileExists(town.archive("wuting")));
}

}  // namespace
}  // namespace velkin
