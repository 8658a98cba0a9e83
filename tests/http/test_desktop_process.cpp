// The desktop as a process: its link, one instance per app-data folder, and its ways to end.
#include "common/files.h"
#include "common/version.h"
#include "support/desktop_process.h"
#include "support/raw_http.h"

#include <gtest/gtest.h>

#include <csignal>

namespace velkin {
namespace {

using namespace std::chrono_literals;

std::string sessionCookieOf(int port, const std::string& bootURL) {
  const std::string target = bootURL.substr(bootURL.find("/__velkin_boot"));
  const RawResponse r = rawExchange(port, buildRequest("GET", target, port));
  const std::string c = r.header("set-cookie");
  return c.substr(0, c.find(';'));
}

TEST(DesktopProcess, ServesItsPageAndQuitsThroughTheQuitRoute) {
  TempDir root;
  DesktopProcess desk(root.path());
  const std::string url = desk.waitForBootURL();
  ASSERT_FALSE(url.empty()) << desk.output();
  const std::string cookie = sessionCookieOf(desk.port(), url);
  const RawResponse page = rawExchange(desk.port(), buildRequest("GET", "/", desk.port(), {{"Cookie", cookie}}));
  ASSERT_EQ(page.status, 200);
  const auto at = page.body.find("name=\"velkin-csrf\" content=\"");
  ASSERT_NE(at, std::string::npos);
  const std::string csrf = page.body.substr(at + 28, 64);

  const RawResponse quit = rawExchange(desk.port(), buildRequest("POST", "/api/quit", desk.port(),
                                                                 {{"Cookie", cookie}, {"X-Velkin-CSRF", csrf}}));
  EXPECT_EQ(quit.status, 200);
  EXPECT_EQ(desk.waitExit(20s), std::optional<int>(0));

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
  EXPECT_EQ(second.waitExit(10s), std::optional<int>(0));
  EXPECT_NE(second.output().find("已有 velkin 实例在运行，本进程退出"), std::string::npos) << second.output();

  DesktopProcess beside(other.path());  // another folder runs side by side
  EXPECT_FALSE(beside.waitForBootURL().empty()) << beside.output();

  first.signal(SIGTERM);
  beside.signal(SIGINT);
  EXPECT_EQ(first.waitExit(10s), std::optional<int>(0));
  EXPECT_EQ(beside.waitExit(10s), std::optional<int>(0));
}

}  // namespace
}  // namespace velkin
