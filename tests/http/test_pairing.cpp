// Boot link, pairing links and the pairing access route.
#include "server/local_deployer.h"
#include "server/pairing_state.h"
#include "server/request_helpers.h"
#include "support/desktop_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

// Takes what lies between the first '=' and the first ';'. For "velkin_session=abc; Path=/" the
// '=' is at 14 and the ';' at 18, so three characters are returned.
std::string cookieValue(const RawResponse& r) {
  const std::string c = r.header("set-cookie");
  const auto eq = c.find('=');
  return c.substr(eq + 1, c.find(';') - eq - 1);
}

// Goes through request(), which acts as the user at the computer; bare() sends only the headers it
// is given. A refusal yields "" rather than a failure here, so it surfaces where the token is
// used.
std::string mint(DesktopServer& s, const std::string& body = "") {
  const RawResponse r = s.request("POST", "/api/v07/pair-access", {}, body);
  const auto doc = Json::parse(r.body);
  return doc.value("pair_token", "");
}

TEST(BootLink, SetsTheSessionAndWorksRepeatedly) {
  DesktopServer s;
  const std::string link = "/__velkin_boot?t=" + s.desk().bootToken();
  // Opened twice because a boot link is not used up, unlike a pairing link.
  for (int i = 0; i < 2; ++i) {
    const RawResponse r = s.bare("GET", link);
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("location"), "/");
    // The whole header is compared, so a changed attribute fails too. This cookie is
    // SameSite=Strict, the paired one Lax.
    EXPECT_EQ(r.header("set-cookie"), "velkin_session=" + s.desk().sessionToken() + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(r.header("cache-control"), "no-store");
    EXPECT_EQ(r.header("referrer-policy"), "no-referrer");
  }
  // An empty, a wrong and an absent token must be answered alike. Only the Accept header changes
  // the form: a page for browsers, the bare code for JSON clients.
  for (const char* bad : {"/__velkin_boot?t=", "/__velkin_boot?t=abc", "/__velkin_boot"}) {
    const RawResponse page = s.bare("GET", bad, {{"Accept", "text/html,application/xhtml+xml,*/*;q=0.8"}});
    EXPECT_EQ(page.status, 403) << bad;
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8") << bad;
    EXPECT_NE(page.body.find("<title>打开链接已失效</title>"), std::string::npos) << bad;
    EXPECT_NE(page.body.find("点托盘里的 velkin 图标，或再次启动 velkin，就能重新打开"), std::string::npos) << bad;
    EXPECT_EQ(page.body.find("INVALID_BOOT_TOKEN"), std::string::npos) << bad << ": a browser sees no code";
    const RawResponse r = s.bare("GET", bad, {{"Accept", "application/json"}});
    EXPECT_EQ(r.status, 403) << bad;
    EXPECT_EQ(r.body, "{\"ok\":false,\"reason\":\"INVALID_BOOT_TOKEN\"}\n") << bad;
  }
  // The token is still valid, so the 405 is about the method.
  EXPECT_EQ(s.bare("POST", link).status, 405);
}

// The start route becomes a URL fragment, which a browser keeps to itself and does not send to the
// server.
TEST(BootLink, SendsAWizardToItsStartRoute) {
  DesktopOptions o;
  o.startRoute = "install";
  DesktopServer s(o);
  EXPECT_EQ(s.bare("GET", "/__velkin_boot?t=" + s.desk().bootToken()).header("location"), "/#install");
}

TEST(Pairing, ALinkWorksOnceAndGivesThePairedSession) {
  DesktopServer s;
  const std::string token = mint(s, R"({"enable_tailscale":false})");
  // Stops here if minting was refused, since mint would then have returned "".
  ASSERT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
  const RawResponse first = s.bare("GET", "/__velkin_pair?t=" + token);
  EXPECT_EQ(first.status, 302);
  EXPECT_EQ(first.header("location"), "/");
  // Plain HTTP, so no Secure attribute. The cookie carries the paired token, not the session token
  // a boot link gives.
  EXPECT_EQ(first.header("set-cookie"), "velkin_session=" + s.desk().pairing().pairedTokenValue() + "; Path=/; HttpOnly; SameSite=Lax");
  // The paired cookie opens the page.
  EXPECT_EQ(s.bare("GET", "/api/version", {{"Cookie", "velkin_session=" + cookieValue(first)}}).status, 200);

  // The first visit spent the token. With no Accept header the refusal is the HTML page; the JSON
  // form has to be asked for.
  const RawResponse again = s.bare("GET", "/__velkin_pair?t=" + token);
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(again.body.find("<title>配对链接已失效</title>"), std::string::npos);
  const RawResponse asJSON = s.bare("GET", "/__velkin_pair?t=" + token, {{"Accept", "application/json"}});
  EXPECT_EQ(Json::parse(asJSON.body),
            Json({{"ok", false}, {"reason", "INVALID_PAIR_TOKEN"}, {"message", "配对链接已失效，请在电脑端重新点击生成"}}));
}

TEST(Pairing, SecureCookieBehindAnHTTPSProxy) {
  DesktopServer s;
  // The upper-case value shows that the scheme is matched without regard to case.
  const RawResponse r = s.bare("GET", "/__velkin_pair?t=" + mint(s), {{"X-Forwarded-Proto", "HTTPS"}});
  EXPECT_NE(r.header("set-cookie").find("; Secure"), std::string::npos);
}

TEST(Pairing, TheLimitOfEightLetsTheOldestGo) {
  DesktopServer s;
  std::vector<std::string> tokens;
  // One more than the limit: the ninth mint succeeds and pushes out the first token.
  for (int i = 0; i < 9; ++i) tokens.push_back(mint(s));
  // Read before any link is opened, because opening one spends it.
  const auto status = Json::parse(s.request("GET", "/api/v07/pair-access").body);
  EXPECT_EQ(status["active_token_count"], 8);
  EXPECT_EQ(status["has_active_token"], true);
  EXPECT_EQ(status["read_only"], true);
  EXPECT_EQ(status["local_base_url"], "http://" + s.host() + "/");
  EXPECT_EQ(status["pair_path_prefix"], "/__velkin_pair?t=");
  // This token was never opened, so its 403 can only come from being pushed out.
  EXPECT_EQ(s.bare("GET", "/__velkin_pair?t=" + tokens.front()).status, 403);
  EXPECT_EQ(s.bare("GET", "/__velkin_pair?t=" + tokens.back()).status, 302);
}

TEST(PairAccess, MintingIsForTheUserAtTheComputer) {
  DesktopServer s;
  // The paired device sends a valid cookie and CSRF token, so it is refused for being a paired
  // device and not for lacking credentials.
  const HeaderList pairedDevice = {{"Cookie", "velkin_session=" + s.desk().pairing().pairedTokenValue()},
                                   {"X-Velkin-CSRF", s.desk().csrfToken()}};
  RawResponse r = s.bare("POST", "/api/v07/pair-access", pairedDevice, "{}");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(Json::parse(r.body)["reason_code"], "DEPLOYER_LOCAL_ONLY");
  r = s.request("POST", "/api/v07/pair-access", {{"X-Forwarded-For", "100.64.0.9, 127.0.0.1"}}, "{}");
  EXPECT_EQ(r.status, 403);
  // Valid JSON, but a list; the body must be an object if one is sent.
  r = s.request("POST", "/api/v07/pair-access", {}, "[1]");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(Json::parse(r.body), Json({{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}));
  r = s.request("POST", "/api/v07/pair-access", {}, R"({"enable_tailscale":true})");
  EXPECT_EQ(Json::parse(r.body)["tailscale_enabled"], true);
  // rfind with position 0 can match only at the start, so a result of 0 means the URL begins with
  // this prefix.
  EXPECT_EQ(Json::parse(r.body)["local_pair_url"].get<std::string>().rfind("http://" + s.host() + "/__velkin_pair?t=", 0), 0u);
  EXPECT_EQ(s.request("PUT", "/api/v07/pair-access").status, 405);
}

TEST(PairedRequests, ReachHandlersWithTheirOwnCredentials) {
  DesktopOptions o;
  // A route for this test alone, echoing what a handler sees of the request: its cookie, the
  // paired flag and whether it counts as local.
  o.extraRoutes = [](RouteTable& t) {
    t.add("/t-whoami", [](Desktop& d, const Request& r, ReplyWriter& w) {
      writeJSON(w, 200, Json{{"cookie", r.header("Cookie")}, {"paired", r.pairedSession},
                             {"local", isLocalDeployerRequest(d, r)}});
    });
  };
  DesktopServer s(o);
  const std::string pairedCookie = "velkin_session=" + s.desk().pairing().pairedTokenValue();
  auto doc = Json::parse(s.bare("GET", "/t-whoami", {{"Cookie", pairedCookie}}).body);
  // The handler must get the paired cookie unchanged, not swapped for the computer's session
  // cookie. Otherwise it could not tell the two callers apart by it.
  EXPECT_EQ(doc["cookie"], pairedCookie);
  EXPECT_EQ(doc["paired"], true);
  EXPECT_EQ(doc["local"], false);
  doc = Json::parse(s.request("GET", "/t-whoami").body);
  EXPECT_EQ(doc["paired"], false);
  EXPECT_EQ(doc["local"], true);
}

}  // namespace
}  // namespace velkin
