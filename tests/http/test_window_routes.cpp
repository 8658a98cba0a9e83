// The window's side of the shell routes: one-time boot links, the local-only element routes and
// the wizard's close button without a window.
#include "server/pairing_routes.h"
#include "support/desktop_fixture.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>

#include <thread>

namespace velkin {
namespace {

std::string pathOf(const std::string& link) {
  const auto start = link.find('/', std::string("http://").size());
  return link.substr(start, link.find('#') - start);
}

TEST(OneTimeBootLink, WorksOnceAndKeepsTheHash) {
  DesktopServer s;
  const std::string link = oneTimeBootLink(s.desk(), "talk");
  EXPECT_EQ(link.substr(0, link.find("?t=")), "http://" + s.host() + "/__velkin_boot");
  EXPECT_EQ(link.substr(link.size() - 5), "#talk");
  EXPECT_EQ(link.find(s.desk().bootToken()), std::string::npos);
  const RawResponse first = s.bare("GET", pathOf(link));
  EXPECT_EQ(first.status, 302);
  EXPECT_EQ(first.header("set-cookie"), "velkin_session=" + s.desk().sessionToken() + "; Path=/; HttpOnly; SameSite=Strict");
  const RawResponse again = s.bare("GET", pathOf(link));
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.body, "{\"ok\":false,\"reason\":\"INVALID_BOOT_TOKEN\"}\n");
  // The reusable boot token still works for the window itself.
  EXPECT_EQ(s.bare("GET", "/__velkin_boot?t=" + s.desk().bootToken()).status, 302);
}

TEST(WindowRoutes, APairedDeviceMayNotClickOrProbeInTheLocalWindow) {
  FakeWindow window;
  DesktopServerOptions o;
  o.window = &window;
  DesktopServer s(o);
  const RawResponse mint = s.request("POST", "/api/v07/pair-access", {}, "{}");
  const std::string token = Json::parse(mint.body).value("pair_token", "");
  const RawResponse paired = s.bare("GET", "/__velkin_pair?t=" + token);
  const std::string cookie = paired.header("set-cookie").substr(0, paired.header("set-cookie").find(';'));
  const HeaderList asPaired = {{"Cookie", cookie}, {"X-Velkin-CSRF", s.desk().csrfToken()}};
  for (const char* route : {"/api/ui/click?id=btnSave", "/api/ui/probe?page=talk"}) {
    const RawResponse r = s.bare("POST", route, asPaired);
    EXPECT_EQ(r.status, 403) << route;
    EXPECT_EQ(Json::parse(r.body).value("reason_code", ""), "DEPLOYER_LOCAL_ONLY") << route;
  }
  EXPECT_TRUE(window.calls().empty());
  for (const char* route : {"/api/ui/click?id=btnSave", "/api/ui/probe?page=talk"}) {
    EXPECT_EQ(s.request("POST", route).status, 200) << route;
  }
  EXPECT_EQ(window.calls().size(), 2u);
  // Scrolling stays open to it.
  EXPECT_EQ(s.bare("POST", "/api/ui/scroll?id=x", asPaired).status, 200);
}

TEST(WindowRoutes, TheWizardsCloseButtonWithoutAWindowEndsTheProgram) {
  for (const char* route : {"setup", "uninstall", ""}) {
    DesktopServerOptions o;
    o.startRoute = route;
    DesktopServer s(o);
    EXPECT_EQ(s.request("POST", "/api/window/close").status, 200);
    EXPECT_EQ(s.desk().quit().waitFor(std::chrono::seconds(2)), std::string(route) != "") << route;
  }
}

}  // namespace
}  // namespace velkin
