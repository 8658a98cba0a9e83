// The desktop as a process: its link, one instance per app-data folder, and its ways to end.
#include "common/files.h"
#include "common/json.h"
#include "common/version.h"
#include "support/desktop_process.h"
#include "support/raw_http.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Whether the process log shows the orderly shutdown to its end.
bool shutDownInOrder(const std::string& appDataRoot) {
  return readFile(appDataRoot + "/velkin/desktop.log").bytes.find("bye") != std::string::npos;
}

TEST(DesktopProcess, ServesItsPageAndQuitsThroughTheQuitRoute) {
  TempDir root;
  DesktopProcess desk(root.path());
  const std::string url = desk.waitForBootURL();
  ASSERT_FALSE(url.empty()) << desk.output();
  const PageSession page = openPageSession(desk.port(), url);
  ASSERT_NE(page.port, 0);
  EXPECT_EQ(page.request("POST", "/api/quit").status, 200);
  EXPECT_EQ(desk.waitExit(kProcessExitWait), std::optional<int>(0));

  // The boot link went to standard output only, never into the log.
  const FileRead log = readFile(root.path() + "/velkin/desktop.log");
  ASSERT_TRUE(log.ok());
  EXPECT_EQ(log.bytes.find("__velkin_boot"), std::string::npos);
  EXPECT_NE(log.bytes.find("=== velkin desktop " + std::string(kProgramVersion) + " start "), std::string::npos);
  EXPECT_NE(log.bytes.find("local server: http://127.0.0.1:"), std::string::npos);
  EXPECT_NE(log.bytes.find("shutting down"), std::string::npos);
  EXPECT_NE(log.bytes.find("bye"), std::string::npos);
}

TEST(DesktopProcess, OneInstancePerAppDataFolderAndSIGTERMEndsIt) {
  TempDir root;
  TempDir other;
  DesktopProcess first(root.path());
  ASSERT_FALSE(first.waitForBootURL().empty()) << first.output();

  DesktopProcess second(root.path());
  EXPECT_EQ(second.waitExit(kProcessExitWait), std::optional<int>(0));
  EXPECT_NE(second.output().find("已有 velkin 实例在运行，本进程退出"), std::string::npos) << second.output();

  DesktopProcess beside(other.path());  // another folder runs side by side
  EXPECT_FALSE(beside.waitForBootURL().empty()) << beside.output();

  first.signal(SIGTERM);
  beside.signal(SIGINT);
  EXPECT_EQ(first.waitExit(kProcessExitWait), std::optional<int>(0));
  EXPECT_EQ(beside.waitExit(kProcessExitWait), std::optional<int>(0));
  EXPECT_TRUE(shutDownInOrder(root.path()));
  EXPECT_TRUE(shutDownInOrder(other.path()));
}

// Which of the named libraries are mapped into the process (by the name of the file), or "".
std::string librariesMapped(pid_t pid, std::initializer_list<const char*> names) {
  const FileRead maps = readFile("/proc/" + std::to_string(pid) + "/maps");
  std::string found;
  for (const char* name : names) {
    if (maps.bytes.find(name) != std::string::npos) found.append(name).append(" ");
  }
  return maps.ok() ? found : "maps unreadable";
}

std::string guiLibrariesMapped(pid_t pid) {
  return librariesMapped(pid, {"libgtk-3", "libwebkit2gtk", "libjavascriptcoregtk", "libayatana", "velkin-gui.so"});
}

// A start without a display loads no GUI library at all: the window lives in a module of its own.
// Nor has it loaded the HTTP client's library while it has talked to no service.
TEST(DesktopProcess, AStartWithoutADisplayMapsNoGuiLibrary) {
  TempDir root;
  DesktopProcess desk(root.path());
  ASSERT_FALSE(desk.waitForBootURL().empty()) << desk.output();
  EXPECT_EQ(guiLibrariesMapped(desk.pid()), "");
  EXPECT_EQ(librariesMapped(desk.pid(), {"libcurl"}), "");
  desk.signal(SIGTERM);
  EXPECT_EQ(desk.waitExit(kProcessExitWait), std::optional<int>(0));
}

// With a display but no GUI module beside the executable (a build without the GUI libraries, a
// damaged install) the desktop says why in its log and serves its page headless.
TEST(DesktopProcess, WithADisplayButNoGuiModuleItRunsHeadless) {
  TempDir root;
  const std::string binDir = root.path() + "/bin";
  ASSERT_TRUE(std::filesystem::create_directory(binDir));
  const std::string lone = binDir + "/velkin";
  std::error_code linked;
  std::filesystem::create_hard_link(DesktopProcess::builtBinary(), lone, linked);
  if (linked) std::filesystem::copy_file(DesktopProcess::builtBinary(), lone);
  DesktopProcess desk(root.path() + "/data", {}, {.display = ":0", .binary = lone});
  ASSERT_FALSE(desk.waitForBootURL().empty()) << desk.output();
  EXPECT_NE(desk.output().find("在浏览器中打开"), std::string::npos) << desk.output();
  EXPECT_EQ(guiLibrariesMapped(desk.pid()), "");
  desk.signal(SIGTERM);
  EXPECT_EQ(desk.waitExit(kProcessExitWait), std::optional<int>(0));
  const std::string log = readFile(root.path() + "/data/velkin/desktop.log").bytes;
  EXPECT_NE(log.find("window: 图形界面模块不可用（cannot load velkin-gui.so"), std::string::npos) << log;
}

// What `make run` does: the desktop on a laid-out stand-in backend starts the gateway through its
// supervisor, starts it again when it dies, and leaves none behind when it ends.
TEST(DesktopProcess, SupervisesTheStandInGatewayFromStartToShutdown) {
  TempDir root;
  const Json layout = layOutBackend(root.path(), {"--auto-start-gateway", "true"});
  const std::string gatewayCommand = std::string(layout["root"]) + "/vendor/ridiri/.venv/bin/ridiri gateway run";
  struct Reaper {  // should an expectation fail half-way
    std::string command;
    ~Reaper() {
      for (pid_t pid : processesWithCommandLine(command)) ::kill(pid, SIGKILL);
    }
  } reaper{gatewayCommand};

  DesktopProcess desk(layout["appdata"]);
  const std::string url = desk.waitForBootURL(60s);
  ASSERT_FALSE(url.empty()) << desk.output();
  const PageSession page = openPageSession(desk.port(), url);
  const auto status = [&] { return parseJson(page.request("GET", "/api/sup/status").body).valueOr(Json::object()); };
  const auto waitFor = [&](const std::function<bool(const Json&)>& pred) {
    const auto until = std::chrono::steady_clock::now() + 90s;
    Json last;
    while (std::chrono::steady_clock::now() < until) {
      last = status();
      if (last.contains("services") && pred(last["services"][0])) return last;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "status never came: " << dumpJson(last);
    return last;
  };

  // Up a whole second, so that its end counts as a run and not as a failed start.
  const Json ready = waitFor([](const Json& g) { return g["status"] == "ready" && g["uptime_s"] >= 1; });
  ASSERT_EQ(ready["services"].size(), 2u) << "the day service is deployed in the layout";
  EXPECT_EQ(ready["services"][1]["name"], "day");
  const std::vector<pid_t> first = processesWithCommandLine(gatewayCommand);
  ASSERT_EQ(first.size(), 1u);

  ::kill(first[0], SIGKILL);
  const Json again = waitFor([](const Json& g) { return g["status"] == "ready" && g["restarts"] == 1; });
  EXPECT_EQ(again["services"][0]["last_error"], "");
  const std::vector<pid_t> second = processesWithCommandLine(gatewayCommand);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0], first[0]);

  desk.signal(SIGINT);
  EXPECT_EQ(desk.waitExit(kProcessExitWait), std::optional<int>(0));
  EXPECT_TRUE(processesWithCommandLine(gatewayCommand).empty()) << "no gateway outlives the desktop";
  const std::string log = readFile(std::string(layout["appdata"]) + "/velkin/desktop.log").bytes;
  EXPECT_NE(log.find("[sup] gateway exited; restarting in 3s"), std::string::npos) << log;
  EXPECT_NE(log.find("[sup] supervisor stopped"), std::string::npos) << log;
}

}  // namespace
}  // namespace velkin
