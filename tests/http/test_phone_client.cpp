// The phone-API client against the stand-in day service: addresses and headers, how every kind
// of reply comes back, the CSRF token cache and its one retry, and the call deadline.
#include "common/loopback_http.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "server/request_helpers.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPath = "/api/phone/probe";

// The limits the exchanges run under. One that must come back whole gets a limit that only ends
// a hang. One that must be cut short runs against a stall the stand-in holds past every limit
// (so an exchange that comes back at all was cut by its deadline), and gets time enough for what
// the stand-in sends before the stall to arrive on a loaded machine.
constexpr auto kAnswered = 30s;
constexpr auto kCutShort = 3s;
constexpr int kStallMs = kHangPastEveryLimitMs;

// GoogleTest builds a new fixture for each test, so each one starts with an empty journal and no
// cached token. Within a test the journal survives a change of scenario, which is why several
// tests compare counts taken before and after a call.
class PhoneClientTest : public ::testing::Test {
 protected:

  // One scripted reply for kPath (every method), plus scenario settings.
  void scriptProbe(Json rule, Json settings = Json::object()) {
    // The rule is taken by value so the path can be filled in here. Any "rules" in the settings
    // are replaced by this single one.
    rule["path"] = kPath;
    settings["rules"] = Json::array({rule});
    sim.setScenario(settings);
  }
  // This counts each request to kPath, reads included, so it equals the number of writes just in
  // tests that have not read the path.
  std::size_t posts() const { return sim.journal(kPath).size(); }
  std::size_t tokenFetches() const { return sim.journal("/api/phone/state").size(); }

  DaySim sim;
  TestDesktop desktop{{.dayPort = sim.port()}};
  PhoneClient& phone = desktop.desk().phone();
};

TEST_F(PhoneClientTest, AddressesAndHeadersNameTheDayPort) {
  const std::string base = "http://127.0.0.1:" + std::to_string(sim.port());
  EXPECT_EQ(phone.phoneBaseURL(), base);

  const PhoneReply got = phone.phoneGetJSON("/api/phone/echo", kAnswered);
  ASSERT_FALSE(got.failed()) << *got.error;
  EXPECT_EQ(got.status, 200);
  const PhoneReply posted = phone.phonePostJSON("/api/phone/echo", {{"action", "capture"}, {"n", 1}}, kAnswered);
  ASSERT_FALSE(posted.failed()) << *posted.error;

  // The journal is filtered by path and kept in order of arrival, so entry 0 is the read and entry
  // 1 the write. The token fetch made between them is not in this list.
  const auto echoes = sim.journal("/api/phone/echo");
  ASSERT_EQ(echoes.size(), 2u);
  const Json& getHeaders = echoes[0]["headers"];
  EXPECT_EQ(getHeaders["host"], "127.0.0.1:" + std::to_string(sim.port()));
  EXPECT_FALSE(getHeaders.contains("x-csrf-token"));
  // Without this header the service is not invited to compress its reply.
  EXPECT_FALSE(getHeaders.contains("accept-encoding"));
  const Json& postHeaders = echoes[1]["headers"];
  EXPECT_EQ(postHeaders["host"], getHeaders["host"]);
  EXPECT_EQ(postHeaders["origin"], base);
  EXPECT_EQ(postHeaders["content-type"], "application/json");
  EXPECT_EQ(postHeaders["x-csrf-token"], phone.phoneCSRF(false).valueOr("")) << "the cached token";
  // An Expect header would announce that the body is held back until the server agrees to take it,
  // which costs a wait on each write.
  EXPECT_FALSE(postHeaders.contains("expect"));
  EXPECT_EQ(echoes[1]["body"], R"({"action":"capture","n":1})");
  // An equal client port means the same socket. It stayed open across the token fetch that the
  // write made in between.
  EXPECT_EQ(echoes[0]["client_port"], echoes[1]["client_port"]) << "one reused connection";

  // A port of 0 falls back to 3831. The same client object then follows the change to 3840, so the
  // address is worked out from the current settings at each call and not kept from construction.
  desktop.setDayPort(0);
  EXPECT_EQ(phone.phoneBaseURL(), "http://127.0.0.1:3831");
  desktop.setDayPort(3840);
  EXPECT_EQ(phone.phoneBaseURL(), "http://127.0.0.1:3840");
}

TEST_F(PhoneClientTest, GetJSONHandsBackDocumentStatusAndError) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "[";
  deep += std::string(300, ']');
  // The object is 17 bytes long and is followed by 100 spaces. Stalling after 17 bytes leaves a
  // whole object with the body unfinished, while stalling after 8 leaves {"ok":tr, which cannot be
  // decoded.
  const std::string wholeThenStall = R"({"ok":true,"n":7})" + std::string(100, ' ');
  // Document and error are separate answers. A 404 holding an object has a document and no error,
  // a literal null has neither, and a status of 0 means that no reply head arrived.
  const struct {
    const char* name;
    Json rule;
    bool hasDoc;
    int status;
    bool hasError;
  } cases[] = {
      {"object", {{"json", {{"ok", true}}}}, true, 200, false},
      {"404 object is no error", {{"status", 404}, {"json", {{"ok", false}, {"reason_code", "NOT_FOUND"}}}}, true, 404,
       false},
      {"empty 500", {{"status", 500}, {"text", ""}}, false, 500, true},
      {"HTML error page", {{"status", 502}, {"text", "<html><body>Bad Gateway</body></html>"}, {"content_type", "text/html"}},
       false, 502, true},
      {"array", {{"json", Json::array({1, 2})}}, false, 200, true},
      {"null", {{"text", "null"}}, false, 200, false},
      {"trailing data", {{"text", R"({"a":1} x)"}}, false, 200, true},
      {"nesting past the limit", {{"text", deep}}, false, 200, true},
      {"3 MiB of valid JSON", {{"fill", {{"bytes", 3 * 1024 * 1024}, {"json", true}}}}, false, 200, true},
      {"body stalls after a whole object (what arrived is decoded)",
       {{"text", wholeThenStall}, {"body_first_bytes", 17}, {"body_pause_ms", kStallMs}}, true, 200, false},
      {"body stalls inside the object",
       {{"text", wholeThenStall}, {"body_first_bytes", 8}, {"body_pause_ms", kStallMs}}, false, 200, true},
      {"connection dropped", {{"drop", true}}, false, 0, true},
      {"head later than the deadline", {{"delay_ms", kStallMs}, {"json", {{"ok", true}}}}, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptProbe(c.rule);
    // Just the rules that stall get the short limit. A dropped connection ends by itself, so it
    // runs under the long one.
    const bool stalls = c.rule.contains("delay_ms") || c.rule.contains("body_pause_ms");
    const PhoneReply r = phone.phoneGetJSON(kPath, stalls ? kCutShort : kAnswered);
    EXPECT_EQ(r.doc.has_value(), c.hasDoc);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.failed(), c.hasError) << r.error.value_or("");
    // A missing document has already been reported above, and testing it again here keeps the next
    // lines from reading an empty optional.
    if (c.hasDoc && r.doc) {
      // For the reply that stalls after the whole object, the full text is parsed, spaces
      // included. JSON ignores trailing whitespace, so it still equals the 17 bytes that arrived.
      const Json sent = c.rule.contains("json") ? c.rule["json"] : Json::parse(c.rule["text"].get<std::string>());
      EXPECT_EQ(r.doc->members(), sent) << "what arrived is decoded";
    }
  }
}

TEST_F(PhoneClientTest, SaysHowAFailedExchangeEnded) {
  scriptProbe({{"delay_ms", kStallMs}, {"json", {{"ok", true}}}});
  // 300 ms is enough here because nothing has to arrive before the cut. The write below must also
  // fetch a token in that time, but a slow fetch would end in the same time-out.
  EXPECT_EQ(phone.phoneGetJSON(kPath, 300ms).transport, TransportFailure::timeout);
  EXPECT_EQ(phone.phonePostJSON(kPath, {{"action", "x"}}, 300ms).transport, TransportFailure::timeout);
  scriptProbe({{"text", R"({"ok":true,"n":7})"}, {"body_first_bytes", 5}, {"body_pause_ms", kStallMs}});
  // This one needs the longer limit, since the head and the first five bytes must get through
  // before the stall. The status of 200 then shows that the head came, and the failure shows that
  // the body did not.
  const PhoneReply stalled = phone.phoneGetJSON(kPath, kCutShort);
  EXPECT_EQ(stalled.status, 200);
  EXPECT_TRUE(stalled.failed());
  EXPECT_TRUE(stalled.timedOut()) << "the body stalled past the deadline";
  scriptProbe({{"json", {{"ok", true}}}});
  EXPECT_EQ(phone.phoneGetJSON(kPath, kAnswered).transport, TransportFailure::none);

  // The token's fetch is part of a write: its time-out is the write's.
  sim.setScenario({{"rules", Json::array({{{"path", "/api/phone/state"}, {"delay_ms", kStallMs}, {"json", {{"csrf_token", "t"}}}}})}});
  // The write above may have left a token in the cache. With one there, the next write would skip
  // the fetch that is meant to time out.
  phone.invalidatePhoneCSRF();
  EXPECT_TRUE(phone.phonePostJSON(kPath, {{"action", "x"}}, 300ms).timedOut());
  sim.stop();
  EXPECT_EQ(phone.phonePostJSON(kPath, {{"action", "x"}}, kAnswered).transport, TransportFailure::refused);
  EXPECT_EQ(phone.phoneGetJSON(kPath, kAnswered).transport, TransportFailure::refused);
}

TEST_F(PhoneClientTest, GetRawKeepsTenMiBAndReportsBrokenBodies) {
  scriptProbe({{"fill", {{"bytes", 12 * 1024 * 1024}}}, {"content_type", "image/png"}});
  const PhoneRawReply big = phone.phoneGetRaw(kPath, kAnswered);
  EXPECT_FALSE(big.failed()) << big.error.value_or("");
  EXPECT_EQ(big.status, 200);
  EXPECT_EQ(big.contentType, "image/png");
  // 12 MiB are sent and exactly 10 MiB come back with no error, so a caller is not told of the
  // cut. The JSON read differs: it reports a 3 MiB document as an error.
  EXPECT_EQ(big.body.size(), 10u * 1024 * 1024);

  scriptProbe({{"status", 206}, {"text", std::string(100, 'p')}, {"content_type", "image/png"},
               {"body_first_bytes", 10}, {"body_pause_ms", kStallMs}});
  // Ten of the 100 bytes arrive before the stall. Status and content type come from the head and
  // are kept, but the partial body is thrown away, unlike the JSON read, which decodes what it
  // has.
  const PhoneRawReply broken = phone.phoneGetRaw(kPath, kCutShort);
  EXPECT_TRUE(broken.failed());
  EXPECT_EQ(broken.status, 206);
  EXPECT_EQ(broken.contentType, "image/png");
  EXPECT_TRUE(broken.body.empty());
}

TEST_F(PhoneClientTest, TokenIsCachedPerPortUntilForcedOrForgotten) {
  sim.setScenario({{"csrf_token", "tok-1"}});
  EXPECT_EQ(phone.phoneCSRF(false).valueOr(""), "tok-1");
  sim.setScenario({{"csrf_token", "tok-2"}});
  EXPECT_EQ(phone.phoneCSRF(false).valueOr(""), "tok-1") << "cached";
  // The count is what proves the cache: two calls, one fetch. The forced call makes the second
  // fetch and the call after forgetting makes the third, which gives the 3 checked below.
  EXPECT_EQ(tokenFetches(), 1u);
  EXPECT_EQ(phone.phoneCSRF(true).valueOr(""), "tok-2") << "forced";
  phone.invalidatePhoneCSRF();
  sim.setScenario({{"csrf_token", "tok-3"}});
  EXPECT_EQ(phone.phoneCSRF(false).valueOr(""), "tok-3") << "forgotten";
  EXPECT_EQ(tokenFetches(), 3u);

  DaySim other;
  other.setScenario({{"csrf_token", "tok-other"}});
  // Nothing is forgotten by hand here. The client still holds tok-3 for the first port, and the
  // change of port alone must make it fetch a new token.
  desktop.setDayPort(other.port());
  ASSERT_FALSE(phone.phonePostJSON("/api/phone/echo", {{"x", 1}}, kAnswered).failed());
  EXPECT_EQ(other.journal("/api/phone/state").size(), 1u) << "a token of another port is not reused";
  EXPECT_EQ(other.journal("/api/phone/echo").at(0)["headers"]["x-csrf-token"], "tok-other");
}

TEST_F(PhoneClientTest, WriteWithoutUsableTokenSendsNothing) {
  const Json states[] = {
      {{"ok", true}},
      {{"ok", true}, {"csrf_token", ""}},
      {{"ok", true}, {"csrf_token", 42}},
  };
  // The three states stand for a token that is missing, empty, or not a string. Each must end in
  // the same message, before a request is made to kPath.
  for (const auto& state : states) {
    SCOPED_TRACE(state.dump());
    sim.setScenario({{"rules", Json::array({{{"path", "/api/phone/state"}, {"json", state}}})}});
    phone.invalidatePhoneCSRF();
    const PhoneReply r = phone.phonePostJSON(kPath, {{"action", "x"}}, kAnswered);
    // The token fetch itself was answered, yet the status is 0, because it belongs to the write
    // and the write was not sent.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error.value_or(""), "未获取到 CSRF 令牌");
    EXPECT_EQ(phone.phoneCSRF(false).error(), "未获取到 CSRF 令牌");
  }
  // The journal has run through all three rounds, so one stray write in any of them would show
  // here.
  EXPECT_EQ(posts(), 0u);

  sim.stop();
  phone.invalidatePhoneCSRF();
  const PhoneReply down = phone.phonePostJSON(kPath, {{"action", "x"}}, kAnswered);
  EXPECT_EQ(down.status, 0);
  EXPECT_TRUE(down.failed());
  const PhoneReply downRead = phone.phoneGetJSON(kPath, kAnswered);
  EXPECT_EQ(downRead.status, 0);
  EXPECT_TRUE(downRead.failed());
}

TEST_F(PhoneClientTest, StaleTokenIsRetriedOnceWithTheSameBytes) {
  sim.setScenario({{"csrf_token", "before-restart"}});
  // The operation key is minted once, outside the calls, so each attempt carries the same key.
  // Minting it per attempt would make the byte comparisons below fail.
  const Json body = {{"action", "capture"}, {"operation_key", mintOpKey("desk-test")}, {"text", "春"}};
  ASSERT_EQ(phone.phonePostJSON("/api/phone/reunion", body, kAnswered).status, 200);

  sim.setScenario({{"csrf_token", "after-restart"}});  // the service restarted with a new token
  // The client still holds the old token, so this call makes two posts: the first is refused as
  // stale, then a new token is fetched and the body is sent again. The caller sees just the final
  // 200.
  const PhoneReply r = phone.phonePostJSON("/api/phone/reunion", body, kAnswered);
  ASSERT_FALSE(r.failed()) << *r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(jsonString(r.doc->members(), "status"), "captured");

  // Entry 0 is the first write, entry 1 the refused attempt and entry 2 its retry.
  const auto sent = sim.journal("/api/phone/reunion");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1]["headers"]["x-csrf-token"], "before-restart");
  EXPECT_EQ(sent[2]["headers"]["x-csrf-token"], "after-restart");
  EXPECT_EQ(sent[1]["body_b64"], sent[2]["body_b64"]) << "the retry resends the very same bytes";
  EXPECT_EQ(sent[0]["body_b64"], sent[2]["body_b64"]);
}

TEST_F(PhoneClientTest, OnlyA403WithTheExactCodePrefixIsRetried) {
  const struct {
    const char* name;
    Json rule;
    std::size_t expectedPosts;
  } cases[] = {
      {"prefix alone", {{"status", 403}, {"json", {{"ok", false}, {"reason_code", "CSRF_TOKEN_"}}}}, 2},
      {"prefix and suffix", {{"status", 403}, {"json", {{"ok", false}, {"reason_code", "CSRF_TOKEN_EXPIRED"}}}}, 2},
      {"lower case", {{"status", 403}, {"json", {{"ok", false}, {"reason_code", "csrf_token_expired"}}}}, 1},
      {"other code", {{"status", 403}, {"json", {{"ok", false}, {"reason_code", "ORIGIN_NOT_ALLOWED"}}}}, 1},
      {"code not a string", {{"status", 403}, {"json", {{"ok", false}, {"reason_code", 7}}}}, 1},
      {"403 without JSON", {{"status", 403}, {"text", "forbidden"}}, 1},
      {"400 with the prefix", {{"status", 400}, {"json", {{"ok", false}, {"reason_code", "CSRF_TOKEN_X"}}}}, 1},
  };
  ASSERT_TRUE(phone.phoneCSRF(false).ok());  // the first write's fetch is not a retry's
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptProbe(c.rule);  // the service keeps refusing: a retry is refused too
    // Counts add up over the cases, so each case looks at the difference from its own start.
    const std::size_t postsBefore = posts();
    const std::size_t fetchesBefore = tokenFetches();
    const PhoneReply r = phone.phonePostJSON(kPath, {{"action", "x"}}, kAnswered);
    EXPECT_EQ(r.status, c.rule.value("status", 200));
    EXPECT_EQ(posts() - postsBefore, c.expectedPosts) << "no third attempt";
    // Two posts go with one fetch, and one post with none. This holds for the first case too
    // because the token was cached before the loop.
    EXPECT_EQ(tokenFetches() - fetchesBefore, c.expectedPosts - 1) << "a retry fetches a fresh token";
  }
}

TEST_F(PhoneClientTest, UndecodableWriteReplyCarriesTheBodyStart) {
  const std::string html = "<html>" + std::string(288, 'e') + "</html>";  // 300 bytes
  const struct {
    const char* name;
    Json rule;
    int status;
    // No value means no error, while an empty string is an error with nothing to quote. The empty
    // 500 and the null reply differ in just this way, and comparing the optionals directly keeps
    // them apart.
    std::optional<std::string> error;
    bool hasDoc;
  } cases[] = {
      {"HTML page", {{"status", 502}, {"text", html}, {"content_type", "text/html"}}, 502, html.substr(0, 200) + "…",
       false},
      {"empty 500", {{"status", 500}, {"text", ""}}, 500, std::string(), false},
      {"short text", {{"status", 200}, {"text", "not json"}}, 200, std::string("not json"), false},
      {"null", {{"status", 200}, {"text", "null"}}, 200, std::nullopt, false},
      {"409 refusal is a document", {{"status", 409}, {"json", {{"ok", false}, {"reason", "busy"}}}}, 409, std::nullopt,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the HTML page the expected message is the first 200 bytes, that is <html> and 194
    // letters, followed by an ellipsis that marks the cut. A text of up to 200 bytes, such as "not
    // json", is quoted without one.
    scriptProbe(c.rule);
    const PhoneReply r = phone.phonePostJSON(kPath, {{"action", "x"}}, kAnswered);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.doc.has_value(), c.hasDoc);
  }
}

TEST_F(PhoneClientTest, OneDeadlineCoversTokenFetchPostAndRetry) {
  // A token fetch the stand-in holds past every limit ends on whichever limit is the shorter, the
  // caller's or the fetch's own: the other one is made to outlast the test, so the call comes back
  // on the limit under test or not at all.
  sim.setScenario(
      {{"rules", Json::array({{{"path", "/api/phone/state"}, {"delay_ms", kStallMs}, {"json", {{"csrf_token", "t"}}}}})}});
  constexpr std::chrono::milliseconds kNever{kHangPastEveryLimitMs};
  const struct {
    const char* name;
    std::chrono::milliseconds fetchLimit;
    std::chrono::milliseconds callLimit;
  } cases[] = {
      {"the caller's deadline cuts the fetch", kNever, 300ms},
      {"the fetch's own limit ends it", 300ms, kNever},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A client of its own is built for each case because the fetch limit is a constructor
    // argument. It also starts without a token, so the write cannot skip the slow fetch.
    PhoneClient client([port = sim.port()] { return port; }, c.fetchLimit);
    const PhoneReply r = client.phonePostJSON(kPath, {{"action", "x"}}, c.callLimit);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.timedOut());
    // Time ran out during the token fetch, so the write itself must not have gone out.
    EXPECT_EQ(posts(), 0u);
  }

  // Every post is refused as stale after 1 s, under a deadline of 1.5 s: the retry's fetch and
  // post share the half second left, so the retry cannot come back, however fast the machine (a
  // deadline of its own would bring back the second refusal).
  sim.setScenario({{"csrf_token", "t"},
                   {"rules", Json::array({{{"path", kPath},
                                           {"status", 403},
                                           {"delay_ms", 1000},
                                           {"json", {{"ok", false}, {"reason_code", "CSRF_TOKEN_STALE"}}}}})}});
  // Traced through: the refusal comes at about 1.0 s and leaves about 0.5 s, while the second post
  // would need another full second.
  const PhoneReply r = phone.phonePostJSON(kPath, {{"action", "x"}}, 1500ms);
  EXPECT_TRUE(r.failed());
  EXPECT_TRUE(r.timedOut());
  // The first refusal did arrive as a document, but it is not handed back: the call reports how
  // the whole exchange ended.
  EXPECT_FALSE(r.doc.has_value());
  // The bound is an upper one because a loaded machine may use up the time before the retry's post
  // is sent.
  EXPECT_LE(posts(), 2u);
}

// As a feature's handler uses it: one scenario, one request, one journal check.
TEST(PhoneClientFromAHandler, ReachesTheDayServiceOfTheDesktopsSettings) {
  DaySim day;
  day.setScenario({{"csrf_token", "tok"}});
  // The extra route gets the server's own desktop, so its phone client has to find the day service
  // through the port given in these settings.
  DesktopServer s({.dayPort = day.port(), .extraRoutes = [](RouteTable& t) {
                     t.add("/t-relay", [](Desktop& desk, const Request&, ReplyWriter& w) {
                       const PhoneReply r = desk.phone().phonePostPartnerCSRFJSON("/api/phone/echo", {{"n", 1}}, kAnswered);
                       writeJSON(w, 200, Json{{"status", r.status}});
                     });
                   }});
  // The route itself answers 200 whatever happens, so the number inside the body is the one that
  // shows the day service's reply. The newline at the end is part of what writeJSON sends.
  EXPECT_EQ(s.request("POST", "/t-relay").body, "{\"status\":200}\n");
  const auto sent = day.journal("/api/phone/echo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["headers"]["x-csrf-token"], "tok");
}

TEST(DayServiceStandIn, RefusesWritesWithoutOriginOrToken) {
  DaySim sim;
  sim.setScenario({{"csrf_token", "tok"}});
  const std::string url = "http://127.0.0.1:" + std::to_string(sim.port()) + "/api/phone/reunion";
  const std::string origin = "http://127.0.0.1:" + std::to_string(sim.port());
  const struct {
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    const char* code;
  } cases[] = {
      {{{"Content-Type", "application/json"}, {"X-CSRF-Token", "tok"}}, 403, "ORIGIN_NOT_ALLOWED"},
      {{{"Content-Type", "application/json"}, {"Origin", "http://localhost"}, {"X-CSRF-Token", "tok"}}, 403,
       "ORIGIN_NOT_ALLOWED"},
      {{{"Content-Type", "application/json"}, {"Origin", origin}}, 403, "CSRF_TOKEN_MISSING"},
      {{{"Content-Type", "application/json"}, {"Origin", origin}, {"X-CSRF-Token", "old"}}, 403, "CSRF_TOKEN_STALE"},
      {{{"Content-Type", "application/json"}, {"Origin", origin}, {"X-CSRF-Token", "tok"}}, 200, ""},
  };
  for (const auto& c : cases) {
    LoopbackRequest req;
    req.method = "POST";
    req.url = url;
    req.headers = c.headers;
    req.body = R"({"action":"capture"})";
    req.timeout = kAnswered;
    const LoopbackReply r = loopbackExchange(req);
    EXPECT_EQ(r.status, c.status) << r.body;
    // A body that is not JSON is read as an empty object, so its code comes out as an empty
    // string, the same as for the accepted write. The status check above tells the two apart.
    EXPECT_EQ(jsonString(parseJson(r.body).valueOr(Json::object()), "reason_code"), c.code);
  }
}

}  // namespace
}  // namespace velkin
