// The setup, browse, launch and uninstall routes over HTTP, with the install's places in a
// temporary home, a fake folder picker and a stand-in program that records its start.
#include "common/files.h"
#include "common/version.h"
#include "lifecycle/install_folder_contents.h"
#include "lifecycle/install_folder_rules.h"
#include "lifecycle/native_setup.h"
#include "platform/desktop_entry.h"
#include "support/desktop_fixture.h"
#include "support/fake_env.h"
#include "support/wait_for.h"
#include "support/recording_supervisor.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;


// A home with the install's places, and a program that writes "started" beside itself when run.
class SetupRoutesTest : public ::testing::Test {
 protected:
  // The places are worked out from a made-up environment, so installs land under the temporary
  // home. The program is a shell script that puts its marker in its own folder, which lets a test
  // tell the downloaded copy from the installed one by where "started" appears.
  SetupRoutesTest() {
    places = installPlacesFrom(envOf({{"HOME", home.path()}, {"LOCALAPPDATA", home.path() + "/local"}}));
    program = joinPath(home.path(), "Downloads/velkin");
    EXPECT_TRUE(makeDirs(dirName(program)).ok());
    EXPECT_TRUE(writeFileAtomic(program, "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n", 0755).ok());
  }
  // Reads the program path at the time of the call, so a test that wants another program must
  // change it first. A start route of "setup" or "uninstall" opens the desktop as that wizard; an
  // empty one is the ordinary desktop.
  DesktopOptions options(std::string startRoute = "") {
    DesktopOptions o;
    o.startRoute = std::move(startRoute);
    o.executablePath = program;
    o.installPlaces = places;
    o.sup = &sup;
    // Records the title and start folder under the lock, then answers with whatever the test has
    // put in "picked".
    o.pickFolder = [this](const std::string& title, const std::string& start) {
      std::lock_guard lock(mu);
      pickerCalls.emplace_back(title, start);
      return picked;
    };
    o.releaseInstanceLock = [this] { ++lockReleases; };
    return o;
  }

  TempDir home;
  InstallPlaces places;
  std::string program;
  RecordingSupervisor sup;
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> pickerCalls;
  // Left empty, the picker reports that the user cancelled.
  std::optional<std::string> picked;
  // Atomic because the callback may count on a thread other than the test's.
  std::atomic<int> lockReleases{0};
};

// Reads the setup page's data on a fresh home, installs with an empty choice, then reads again to
// see how the answers follow the files on disk.
TEST_F(SetupRoutesTest, ReadsTheSetupAndInstallsIntoTheDefaultFolder) {
  DesktopServer s(options());
  auto [status, info] = s.requestJSON("GET", "/api/v07/setup");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(info["ok"], true);
  EXPECT_EQ(info["default_dir"], places.defaultDir);
  EXPECT_EQ(info["already_installed"], false);
  EXPECT_EQ(info["version"], std::string(kProgramVersion));
  EXPECT_EQ(info["autostart"], false);
  // Nothing is installed yet, so this is the choice offered by default. After the install it
  // reports whether the shortcut file exists, as the last check shows.
  EXPECT_EQ(info["desktop_shortcut"], true);
  EXPECT_EQ(info["standalone"], false);
  EXPECT_EQ(info["start_route"], "");

  // An empty object is a valid body and takes the defaults: the default folder, a desktop shortcut
  // and autostart left alone.
  auto [postStatus, done] = s.requestJSON("POST", "/api/v07/setup", "{}");
  ASSERT_EQ(postStatus, 200);
  ASSERT_EQ(done["ok"], true) << done.dump();
  EXPECT_EQ(done["install_dir"], places.defaultDir);
  EXPECT_EQ(done["target_exe"], places.defaultDir + "/velkin");
  EXPECT_EQ(done["steps"], Json::array({"prepare", "files", "shortcuts", "registry"}));
  EXPECT_TRUE(fileExists(places.desktopShortcut));
  EXPECT_FALSE(fileExists(places.autostartEntry)) << "autostart stays as it was (off)";

  // Removing the shortcut alone must not make the program look uninstalled.
  ASSERT_TRUE(removeFile(places.desktopShortcut).ok());
  info = s.requestJSON("GET", "/api/v07/setup").second;
  EXPECT_EQ(info["already_installed"], true);
  EXPECT_EQ(info["desktop_shortcut"], false);
}

// Separates three outcomes: a well-formed request that the rules refuse gets 200 with a reason, a
// body that cannot be used gets 400, and a wrong method gets 405.
TEST_F(SetupRoutesTest, RefusalsAndBadRequests) {
  DesktopServer s(options());
  auto [status, refused] = s.requestJSON("POST", "/api/v07/setup", R"({"install_dir":"/usr/lib/velkin"})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(refused, (Json{{"ok", false}, {"reason", std::string(kInstallFolderSystem)}}));
  EXPECT_FALSE(fileExists("/usr/lib/velkin"));

  struct Case {
    std::string method, path, body;
    int status;
  };
  // Well-formed JSON that is refused for its length alone, with the same reply as unreadable text.
  const std::string overCap = R"({"install_dir":")" + std::string(40000, 'a') + "\"}";
  // An empty body is bad for setup, launch and uninstall. Browse accepts one, so its row sends
  // text that is not JSON.
  const std::vector<Case> cases = {
      {"POST", "/api/v07/setup", "", 400},          {"POST", "/api/v07/setup", "[1]", 400},
      {"POST", "/api/v07/setup", overCap, 400},     {"POST", "/api/v07/setup/launch", "", 400},
      {"POST", "/api/v07/uninstall", "", 400},      {"POST", "/api/v07/setup/browse", "nope", 400},
      {"PUT", "/api/v07/setup", "{}", 405},         {"GET", "/api/v07/setup/launch", "", 405},
      {"DELETE", "/api/v07/uninstall", "", 405},
  };
  for (const Case& c : cases) {
    auto [got, reply] = s.requestJSON(c.method, c.path, c.body);
    // The body is cut to 20 characters so that a failure on the long one does not flood the
    // output.
    EXPECT_EQ(got, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 20);
    EXPECT_EQ(reply["ok"], false) << c.path;
    if (c.status == 400) {
      EXPECT_EQ(reply["reason"], "BAD_JSON") << c.path;
    }
  }
  EXPECT_EQ(sup.stops.load(), 0) << "a refused uninstall does nothing";
}

// A folder of the user's own that happens to hold files named like an older setup's and like
// the program: the install is refused with a sentence, and not one of the files is touched.
TEST_F(SetupRoutesTest, AnInstallIntoAFolderOfTheUsersFilesIsRefused) {
  DesktopServer s(options());
  const std::string folder = joinPath(home.path(), "Apps");
  const std::map<std::string, std::string> files = {{"velkin", "my own build"}, {"unins000.dat", "my data"}, {"keep.txt", "keep"}};
  ASSERT_TRUE(makeDirs(folder).ok());
  for (const auto& [name, bytes] : files) ASSERT_TRUE(writeFileAtomic(joinPath(folder, name), bytes).ok());

  auto [status, reply] = s.requestJSON("POST", "/api/v07/setup", Json{{"install_dir", folder}}.dump());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", std::string(kInstallFolderNotOurs)}}));
  // Comparing the bytes catches an overwrite that a check for existence would miss.
  for (const auto& [name, bytes] : files) EXPECT_EQ(readFile(joinPath(folder, name)).bytes, bytes) << name;
  // Nothing may be added either, including a moved-aside copy of the user's "velkin".
  for (const char* added : {"icon.ico", "dist", "velkin.old"}) EXPECT_FALSE(fileExists(joinPath(folder, added))) << added;
  // The refusal has to come before registration: no uninstall entry and no shortcut may point at
  // this folder.
  EXPECT_FALSE(fileExists(places.uninstallEntry));
  EXPECT_FALSE(fileExists(places.desktopShortcut));
}

TEST_F(SetupRoutesTest, BrowseOpensThePickerAndAppendsTheProgramFolder) {
  DesktopServer s(options());
  // With no body the picker starts in the default folder. Nothing has been picked, so the reply
  // says cancelled, still with status 200.
  auto [status, cancelled] = s.requestJSON("POST", "/api/v07/setup/browse", "");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(cancelled, (Json{{"ok", false}, {"cancelled", true}}));
  // The user picks the parent folder and the route adds the program's own, so /home/u/Apps becomes
  // /home/u/Apps/velkin.
  picked = "/home/u/Apps";
  EXPECT_EQ(s.requestJSON("POST", "/api/v07/setup/browse", R"({"current":" /srv/x "})").second,
            (Json{{"ok", true}, {"path", "/home/u/Apps/velkin"}}));
  std::lock_guard lock(mu);
  ASSERT_EQ(pickerCalls.size(), 2u);
  EXPECT_EQ(pickerCalls[0], std::make_pair(std::string("选择 velkin 桌面程序安装位置"), places.defaultDir));
  // The current folder is trimmed before the picker gets it as its starting point: " /srv/x "
  // arrives as "/srv/x".
  EXPECT_EQ(pickerCalls[1].second, "/srv/x");
}

// Without the setup start route the reply names the running program and says it is not closing. No
// process may start, no lock may be released and the desktop must stay up.
TEST_F(SetupRoutesTest, LaunchOutsideTheWizardStartsNothing) {
  DesktopServer s(options());
  auto [status, reply] = s.requestJSON("POST", "/api/v07/setup/launch", "{}");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply, (Json{{"ok", true}, {"launched", program}, {"closing", false}}));
  // Gives an unwanted start or quit time to show. The wizard's quit comes at least 250 ms after
  // the request, so a shorter wait could miss one.
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(fileExists(dirName(program) + "/started"));
  EXPECT_EQ(s.exitCalls(), 0);
  EXPECT_EQ(lockReleases.load(), 0);
}

TEST_F(SetupRoutesTest, LaunchInTheWizardHandsOverAndQuits) {
  DesktopServer s(options("setup"));
  // Installs directly instead of through the route, so that a copy exists to hand over to. The
  // blank folder in the request below then means the default one.
  ASSERT_TRUE(performNativeSetup(SetupContext{places, program, ""}, SetupChoice{}).ok());
  // Taken before the request goes out, for the check that the quit does not come at once.
  const auto sent = std::chrono::steady_clock::now();
  auto [status, reply] = s.requestJSON("POST", "/api/v07/setup/launch", R"({"install_dir":""})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply, (Json{{"ok", true}, {"launched", places.defaultDir + "/velkin"}, {"closing", true}}));
  // The instance lock has been given up by the time the reply arrives, while this desktop still
  // runs, so the new copy does not find it held.
  EXPECT_EQ(lockReleases.load(), 1);
  // The marker is looked for in the install folder, so the downloaded program running again would
  // not satisfy this.
  EXPECT_TRUE(waitFor([&] { return fileExists(places.defaultDir + "/started"); }, 60s)) << "the installed copy ran";
  ASSERT_TRUE(s.waitForExitCall(60s));
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 250ms) << "the reply goes first, the quit after";
  EXPECT_EQ(s.shutdownCalls(), 1);
}

TEST_F(SetupRoutesTest, UninstallCleansCachesAndKeepsTheProcessAndRegistrations) {
  DesktopServer s(options());
  // Autostart is switched on so that the uninstall has an entry to remove.
  ASSERT_TRUE(performNativeSetup(SetupContext{places, program, ""}, SetupChoice{.autostart = true}).ok());
  // These files count as cache, config.json among them. The identity file written next does not
  // and has to survive.
  const std::vector<std::string> files = {"window.json", "panic.log", ".velkin-v07-proactive.json", "proactive.json",
                                          "config.json"};
  for (const std::string& f : files) ASSERT_TRUE(writeFileAtomic(joinPath(s.appDir(), f), "{}").ok());
  ASSERT_TRUE(writeFileAtomic(joinPath(s.appDir(), "identity.json"), "{}").ok());

  // The mode is trimmed and lower-cased before it is matched, and the reply gives it in that form.
  auto [status, reply] = s.requestJSON("POST", "/api/v07/uninstall", R"({"mode":" CLEAN_CACHE "})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["mode"], "clean_cache");
  EXPECT_EQ(reply["launched_unins"], false);
  EXPECT_EQ(reply["steps"], Json::array({"autostart", "gateway", "cache"}));
  for (const std::string& f : files) EXPECT_FALSE(fileExists(joinPath(s.appDir(), f))) << f;
  EXPECT_TRUE(fileExists(joinPath(s.appDir(), "identity.json")));
  EXPECT_EQ(sup.stops.load(), 1);
  // Autostart goes in this mode too, while the uninstall entry and the desktop shortcut stay,
  // since the program itself remains installed.
  EXPECT_FALSE(fileExists(places.autostartEntry));
  EXPECT_TRUE(fileExists(places.uninstallEntry));
  EXPECT_TRUE(fileExists(places.desktopShortcut));
  // Without removal the desktop must keep running, so this waits long enough for a delayed quit to
  // show.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(s.exitCalls(), 0);

  // A blank mode falls back to keeping the user's data.
  EXPECT_EQ(s.requestJSON("POST", "/api/v07/uninstall", R"({"mode":""})").second["mode"], "keep_data");
}

TEST_F(SetupRoutesTest, UninstallWithRemovalDropsTheInstallAndQuits) {
  // Install from the downloaded program first: the next line points the path at the installed
  // copy, and the options are built from it after that.
  ASSERT_TRUE(performNativeSetup(SetupContext{places, program, ""}, SetupChoice{}).ok());
  program = places.defaultDir + "/velkin";  // the installed copy runs the uninstall
  DesktopServer s(options("uninstall"));
  auto [status, info] = s.requestJSON("GET", "/api/v07/uninstall");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(info["exe_dir"], places.defaultDir);
  EXPECT_EQ(info["app_data_dir"], s.appDir());
  EXPECT_EQ(info["standalone"], true);

  // No mode is sent. The flag is what turns this into a removal of the install followed by a quit.
  auto [postStatus, reply] = s.requestJSON("POST", "/api/v07/uninstall", R"({"launch_unins":true})");
  EXPECT_EQ(postStatus, 200);
  EXPECT_EQ(reply["launched_unins"], true);
  // The entries and the menu folder are gone when the reply arrives. The program folder goes
  // later, so it is polled for at the end.
  EXPECT_FALSE(fileExists(places.uninstallEntry));
  EXPECT_FALSE(fileExists(places.desktopShortcut));
  EXPECT_FALSE(isDirectory(places.menuDir));
  ASSERT_TRUE(s.waitForExitCall(5s));
  EXPECT_TRUE(waitFor([&] { return !isDirectory(places.defaultDir); }, 10s)) << "the program folder goes";
}

}  // namespace
}  // namespace velkin
