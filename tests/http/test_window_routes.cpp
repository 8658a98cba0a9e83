// The window's side of the shell and boot routes: one-time boot links, the local-only element
// routes and the wizard's close button without a window.
#include "server/pairing_routes.h"
#include "support/desktop_fixture.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

std::string pathOf(const std::string& link) {
  const auto start = link.find('/', std::string("http://").size());
  return link.substr(start, link.find('#') - start);
}

TEST(OneTimeBootLink, WorksOnceAndKeepsTheHash) {
  DesktopServer s;
  const std::string link = oneTimeBootLink(s.desk(), "talk");
  EXPECT_EQ(link.substr(0, link.find("?t=")), "http://" + s.host() + "/__velkin_boot");
  EXPECT_EQ(link.substr(link.size() - 5), "#talk");
  // The link must not carry the reusable token, or using it once would not end its use.
  EXPECT_EQ(link.find(s.desk().bootToken()), std::string::npos);
  const RawResponse first = s.bare("GET", pathOf(link));
  EXPECT_EQ(first.status, 302);
  EXPECT_EQ(first.header("set-cookie"), "velkin_session=" + s.desk().sessionToken() + "; Path=/; HttpOnly; SameSite=Strict");
  const RawResponse again = s.bare("GET", pathOf(link));
  EXPECT_EQ(again.status, 403);
  EXPECT_NE(again.body.find("<title>打开链接已失效</title>"), std::string::npos) << "a used link answers the short page";
  // The same refusal comes as JSON when the request asks for it.
  EXPECT_EQ(s.bare("GET", pathOf(link), {{"Accept", "application/json"}}).body, "{\"ok\":false,\"reason\":\"INVALID_BOOT_TOKEN\"}\n");
  // The reusable boot token still works for the window itself.
  EXPECT_EQ(s.bare("GET", "/__velkin_boot?t=" + s.desk().bootToken()).status, 302);
}

TEST(OneTimeBootLink, ExpiresAfterAMinuteAndIsNoPairingLink) {
  // The clock is a variable that the test moves by hand, so no real minute passes. It is atomic
  // because the server may read it from another thread, and it is declared first so that it
  // outlives the server.
  std::atomic<std::int64_t> seconds{3600};
  DesktopServer s({.pairingClock = [&seconds] { return PairingState::Clock::time_point(std::chrono::seconds(seconds.load())); }});
  // Two links are made at the same moment because each works only once: one is tried after 59
  // seconds, the other after 60.
  const std::string late = oneTimeBootLink(s.desk(), "");
  const std::string inTime = oneTimeBootLink(s.desk(), "");
  seconds += 59;
  EXPECT_EQ(s.bare("GET", pathOf(inTime)).status, 302);
  // Now exactly 60 seconds have passed, and the link is already refused.
  seconds += 1;
  EXPECT_EQ(s.bare("GET", pathOf(late)).status, 403);
  // The two kinds of one-time token do not stand in for each other.
  const std::string bootToken = pathOf(oneTimeBootLink(s.desk(), "")).substr(std::string("/__velkin_boot?t=").size());
  EXPECT_EQ(s.bare("GET", "/__velkin_pair?t=" + bootToken, {{"Accept", "application/json"}}).status, 403);
  const std::string pairToken = s.desk().pairing().mintPairToken(std::nullopt).token;
  EXPECT_EQ(s.bare("GET", "/__velkin_boot?t=" + pairToken).status, 403);
  // The boot token still works here, so offering it to the pairing route did not use it up.
  EXPECT_EQ(s.bare("GET", "/__velkin_boot?t=" + bootToken).status, 302);
}

TEST(WindowRoutes, APairedDeviceMayNotClickOrProbeInTheLocalWindow) {
  FakeWindow window;
  DesktopServer s({.window = &window});
  const RawResponse mint = s.request("POST", "/api/v07/pair-access", {}, "{}");
  const std::string token = Json::parse(mint.body).value("pair_token", "");
  const RawResponse paired = s.bare("GET", "/__velkin_pair?t=" + token);
  // Only the name and value before the first semicolon go back to the server; the rest are
  // attributes meant for the browser.
  const std::string cookie = paired.header("set-cookie").substr(0, paired.header("set-cookie").find(';'));
  // The device has a valid session and the CSRF token, so the refusals below are about where it
  // stands and not about a missing login.
  const HeaderList asPaired = {{"Cookie", cookie}, {"X-Velkin-CSRF", s.desk().csrfToken()}};
  for (const char* route : {"/api/ui/click?id=btnSave", "/api/ui/probe?page=talk"}) {
    const RawResponse r = s.bare("POST", route, asPaired);
    EXPECT_EQ(r.status, 403) << route;
    EXPECT_EQ(Json::parse(r.body).value("reason_code", ""), "DEPLOYER_LOCAL_ONLY") << route;
  }
  EXPECT_TRUE(window.calls().empty());
  // The same two routes work for the local session, which shows that the refusals did not come
  // from the routes or their parameters.
  for (const char* route : {"/api/ui/click?id=btnSave", "/api/ui/probe?page=talk"}) {
    EXPECT_EQ(s.request("POST", route).status, 200) << route;
  }
  EXPECT_EQ(window.calls().size(), 2u);
  // Scrolling stays open to it.
  EXPECT_EQ(s.bare("POST", "/api/ui/scroll?id=x", asPaired).status, 200);
}

TEST(WindowRoutes, TheWizardsCloseButtonWithoutAWindowEndsTheProgram) {
  // The empty route is the counter-check: there the close request also answers 200, but the
  // program must stay on.
  for (const char* route : {"setup", "uninstall", ""}) {
    DesktopServer s({.startRoute = route});
    EXPECT_EQ(s.request("POST", "/api/window/close").status, 200);
    const bool wizard = std::string(route) != "";
    // Ending may take a while on a loaded machine; staying on shows within a moment.
    EXPECT_EQ(s.desk().quit().waitFor(wizard ? 30s : 500ms), wizard) << route;
  }
}

}  // namespace
}  // namespace velkin
