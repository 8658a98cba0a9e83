// The built program installing and uninstalling itself in a temporary home, and the setup
// wizard's hand-over leaving the backend it did not start running.
#include "common/files.h"
#include "common/json.h"
#include "support/desktop_process.h"
#include "support/raw_http.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;


// HOME and the XDG folders inside one temporary folder; LOCALAPPDATA is <root>/local.
struct TempHome {
  // The tests declare the home before the processes that use it. Locals are destroyed in reverse
  // order, so the folder outlives the process objects.
  TempDir root;
  std::string local() const { return root.path() + "/local"; }
  // The program folder and the app data folder are separate trees under local(). Uninstalling
  // empties the first, but takes only some entries from the second.
  std::string installDir() const { return local() + "/Programs/velkin"; }
  std::string appData() const { return local() + "/velkin"; }
  std::string data() const { return root.path() + "/data"; }
  std::string desktop() const { return root.path() + "/Desktop"; }
  // The tests pass no binary to run the built program and the installed path to run the copy. The
  // local folder is not in this environment; it goes to DesktopProcess as its first argument.
  DesktopProcessOptions options(std::string binary = "") const {
    DesktopProcessOptions o;
    o.binary = std::move(binary);
    o.env = {"HOME=" + root.path(), "XDG_DATA_HOME=" + data(), "XDG_CONFIG_HOME=" + root.path() + "/config",
             "XDG_DESKTOP_DIR=" + desktop()};
    return o;
  }
};

TEST(SelfInstallProcess, SilentSetupInstallsAndTheInstalledCopyUninstallsItself) {
  TempHome home;
  DesktopProcess setup(home.local(), {"--silent-setup"}, home.options());
  // An empty optional does not equal optional(0), so a missing exit code fails here as a wrong one
  // does.
  EXPECT_EQ(setup.waitExit(30s), std::optional<int>(0)) << setup.output();
  EXPECT_EQ(setup.output().find("__velkin_boot"), std::string::npos) << "a silent setup serves nothing";
  const std::string installed = home.installDir() + "/velkin";
  // Asserted, because the uninstall below runs this very file.
  ASSERT_TRUE(fileExists(installed)) << setup.output();
  for (const std::string& made : {home.installDir() + "/icon.ico", home.installDir() + "/dist/bootstrap.sh",
                                  home.data() + "/applications/velkin/velkin.desktop",
                                  home.data() + "/applications/velkin-uninstall-entry.desktop",
                                  home.desktop() + "/velkin.desktop"}) {
    EXPECT_TRUE(fileExists(made)) << made;
  }

  // Leftovers of a used installation: three entries that must go and config.json, which must stay.
  // The webview folder gets a nested file, so removing it has to work recursively.
  ASSERT_TRUE(makeDirs(home.appData() + "/webview/cache").ok());
  for (const char* f : {"window.json", "panic.log", "config.json", "webview/cache/x"}) {
    ASSERT_TRUE(writeFileAtomic(home.appData() + "/" + f, "{}").ok());
  }
  // Runs the installed copy, so the program has to remove the folder it was started from.
  DesktopProcess uninstall(home.local(), {"--uninstall"}, home.options(installed));
  EXPECT_EQ(uninstall.waitExit(60s), std::optional<int>(0)) << uninstall.output();
  for (const std::string& gone : {home.appData() + "/window.json", home.appData() + "/panic.log",
                                  home.appData() + "/webview", home.data() + "/applications/velkin",
                                  home.data() + "/applications/velkin-uninstall-entry.desktop",
                                  home.desktop() + "/velkin.desktop"}) {
    EXPECT_FALSE(fileExists(gone)) << gone;
  }
  EXPECT_TRUE(fileExists(home.appData() + "/config.json")) << "the settings stay";
  // The folder may disappear only after the process has exited, so its removal is polled and not
  // checked once.
  EXPECT_TRUE(waitFor([&] { return !fileExists(home.installDir()); }, 20s)) << "the program folder goes soon";
}

TEST(SelfInstallProcess, AUsersFileBesideTheProgramKeepsItAndItsFolder) {
  TempHome home;
  DesktopProcess setup(home.local(), {"--silent-setup"}, home.options());
  ASSERT_EQ(setup.waitExit(30s), std::optional<int>(0)) << setup.output();
  const std::string mine = home.installDir() + "/notes.txt";
  ASSERT_TRUE(writeFileAtomic(mine, "mine").ok());
  DesktopProcess uninstall(home.local(), {"--uninstall"}, home.options(home.installDir() + "/velkin"));
  ASSERT_EQ(uninstall.waitExit(60s), std::optional<int>(0)) << uninstall.output();
  // First wait until the program is gone. Before that, the note would be there whatever the
  // uninstall does to the folder.
  EXPECT_TRUE(waitFor([&] { return !fileExists(home.installDir() + "/velkin"); }, 20s));
  // Leaves time for a late removal of the whole folder, which would otherwise strike after the
  // check and go unnoticed.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(readFile(mine).bytes, "mine");
}

// A process whose command line reads as the laid-out backend's gateway.
pid_t startLookalikeGateway(const std::string& root) {
  // Bash receives this string as $0 and hands it to exec -a, so sleep runs with it as argv[0] and
  // /proc shows it as the command line.
  const std::string name = root + "/vendor/ridiri/.venv/bin/ridiri gateway run";
  // The child makes itself leader of its own process group, so the kill of -gateway at the end
  // reaches the group and not the test program. exec keeps the pid, so the returned pid is also
  // that of sleep.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/bash", "bash", "-c", "exec -a \"$0\" sleep 120", name.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// With WNOHANG, waitpid returns 0 while the child lives, its pid once it has ended (which also
// reaps it) and -1 on error. A signal probe would still succeed on a zombie.
bool stillRunning(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

TEST(SelfInstallProcess, TheWizardsHandOverLeavesAGatewayItDidNotStartRunning) {
  TempDir dir;
  const Json layout = layOutBackend(dir.path());
  const pid_t gateway = startLookalikeGateway(layout["root"]);
  ASSERT_GT(gateway, 0);
  // Right after the fork, /proc still shows the test program's command line. The wizard may start
  // only once the process reads as a gateway, or the test would prove nothing.
  ASSERT_TRUE(waitFor([&] { return readFile("/proc/" + std::to_string(gateway) + "/cmdline").bytes.find("gateway run") != std::string::npos; }, 5s));

  TempHome home;
  // A shell script takes the place of the installed program. It writes a file named "started"
  // beside itself, the trace that it was launched, and needs mode 0755 to be executable.
  const std::string program = home.root.path() + "/installed/velkin";
  ASSERT_TRUE(makeDirs(dirName(program)).ok());
  ASSERT_TRUE(writeFileAtomic(program, "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n", 0755).ok());

  // The wizard gets the app data of the laid-out backend, so the lookalike's path lies inside the
  // backend it works with, while HOME points to the separate temporary home.
  DesktopProcess wizard(layout["appdata"], {"--setup"}, home.options());
  const std::string url = wizard.waitForBootURL();
  ASSERT_FALSE(url.empty()) << wizard.output();
  const PageSession page = openPageSession(wizard.port(), url);
  ASSERT_NE(page.port, 0);
  const RawResponse launch =
      page.request("POST", "/api/v07/setup/launch", Json{{"install_dir", dirName(program)}}.dump());
  ASSERT_EQ(launch.status, 200) << launch.body;
  EXPECT_EQ(Json::parse(launch.body)["closing"], true);
  EXPECT_EQ(wizard.waitExit(kProcessExitWait), std::optional<int>(0)) << wizard.output();
  // The launched program runs on its own and may write its file after the wizard has exited, hence
  // the polling.
  EXPECT_TRUE(waitFor([&] { return fileExists(dirName(program) + "/started"); }, 5s));
  EXPECT_TRUE(stillRunning(gateway)) << "the wizard stopped a gateway it did not start";
  ::kill(-gateway, SIGKILL);
  ::waitpid(gateway, nullptr, 0);
}

}  // namespace
}  // namespace velkin
