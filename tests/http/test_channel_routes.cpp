// The messaging channel routes over HTTP on a backend laid out by sim/layout (with its stand-in
// Weixin module), with a supervisor that records the restarts.
#include "common/files.h"
#include "support/desktop_fixture.h"
#include "support/recording_supervisor.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Exercises the messaging channel routes from the HTTP request down to the files they change. A
// test puts a config.yaml, a bindings file or a gateway log in place, sends requests through the
// server and compares the JSON reply with what is then on disk. The restart counter is the second
// witness: a saved channel or a confirmed QR login raises it, while refusals and bindings leave it
// at zero. GoogleTest builds the fixture anew for each test, so files and counter carry over
// between the steps of one test but not into the next.
class ChannelRoutesTest : public ::testing::Test {
 protected:
  std::string profile() const { return s.backend()["profile"].get<std::string>(); }
  std::string configYaml() const { return readFile(joinPath(profile(), "config.yaml")).bytes; }
  // ASSERT_TRUE returns from this helper only, not from the calling test, and needs a void
  // function; a failed write is still reported as a failure of the test.
  void setConfigYaml(const std::string& text) {
    ASSERT_TRUE(writeFileAtomic(joinPath(profile(), "config.yaml"), text).ok());
  }
  std::string tavikFile() const { return joinPath(profile(), "tavik/config.json"); }
  // The body goes out as raw text and is not built from Json, so a test can also send malformed
  // JSON or escapes that decode to control characters.
  RawResponse post(const std::string& path, const std::string& body) { return s.request("POST", path, {}, body); }
  static Json json(const RawResponse& r) { return Json::parse(r.body); }
  Json channels() { return json(s.request("GET", "/api/channels")); }
  // The calls the stand-in Weixin module recorded.
  Json weixinCalls() const {
    const FileRead state = readFile(joinPath(profile(), "weixin-sim/state.json"));
    // Before the module has recorded anything there is no state file; an empty array then lets
    // callers take a size without a special case.
    return state.ok() ? Json::parse(state.bytes)["calls"] : Json::array();
  }

  // Declared before the server, which keeps a pointer to it: members are destroyed in reverse
  // order, so the server goes first and never outlives its supervisor.
  RecordingSupervisor sup;
  DesktopServer s{{.sup = &sup, .layOutBackend = true}};
};

TEST_F(ChannelRoutesTest, ReadsAndSavesOverFixtureFiles) {
  struct Case {
    const char* name;
    std::string yaml;
    const char* route;
    Json body;
    // A null means that the row says nothing about that channel, and the comparison for it is
    // skipped.
    Json wantQQ, wantTelegram;
    std::vector<std::string> yamlHolds;
  };
  // An empty credential in the request means "keep". The first row posts app_id "" and secret ""
  // and still reads back 1001 with a secret, and the old block stays beside the new platforms one.
  // A stored markdown '1' survives a posted false, whereas with nothing stored false reads back as
  // false. " 2002 " is trimmed, and a token of two blanks counts as empty. Masking changes at 15
  // characters: ABCDEFGHIJKLMNO shows its first 8 and last 4, the 14 characters of ABCDEFGHIJKLMN
  // only the first 3.
  const Case cases[] = {
      {"legacy block is copied, not lost",
       "gateway:\n  qqbot:\n    enabled: true\n    extra:\n      app_id: '1001'\n      client_secret: s3cret-qq\n",
       "/api/channels/qq", {{"enabled", false}, {"app_id", ""}, {"secret", ""}, {"markdown", false}},
       {{"enabled", false}, {"app_id", "1001"}, {"has_secret", true}, {"markdown", false}}, nullptr,
       {"  qqbot:\n    enabled: true\n", "  platforms:\n    qqbot:\n"}},
      {"empty secret and markdown false keep the stored ones",
       "gateway:\n  platforms:\n    qqbot:\n      extra:\n        client_secret: s3cret-qq\n        markdown_support: '1'\n",
       "/api/channels/qq", {{"enabled", true}, {"app_id", " 2002 "}, {"secret", ""}, {"markdown", false}},
       {{"enabled", true}, {"app_id", "2002"}, {"has_secret", true}, {"markdown", true}}, nullptr, {"s3cret-qq"}},
      {"token of 15 characters", "", "/api/channels/telegram", {{"enabled", true}, {"token", "ABCDEFGHIJKLMNO"}},
       nullptr, {{"enabled", true}, {"has_token", true}, {"token_masked", "ABCDEFGH…LMNO"}}, {}},
      {"token of 14 characters", "", "/api/channels/telegram", {{"enabled", true}, {"token", "ABCDEFGHIJKLMN"}},
       nullptr, {{"enabled", true}, {"has_token", true}, {"token_masked", "ABC…"}}, {}},
      {"empty token keeps the stored one",
       "gateway:\n  platforms:\n    telegram:\n      enabled: true\n      token: ABCDEFGHIJKLMNO\n",
       "/api/channels/telegram", {{"enabled", false}, {"token", "  "}}, nullptr,
       {{"enabled", false}, {"has_token", true}, {"token_masked", "ABCDEFGH…LMNO"}}, {"token: ABCDEFGHIJKLMNO"}},
  };
  // One server and one supervisor serve all the rows, so the expected count runs on: 1 after the
  // first save, 5 after the last.
  int restarts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setConfigYaml(c.yaml);
    // The extra parentheses keep the commas of the braced list from being taken as separators
    // between the macro's arguments.
    ASSERT_EQ(json(post(c.route, c.body.dump())), (Json{{"ok", true}}));
    EXPECT_EQ(sup.restarts.load(), ++restarts);
    const RawResponse read = s.request("GET", "/api/channels");
    // The search runs over the raw body rather than over known fields, so a secret that turned up
    // under an unexpected key would fail here too.
    EXPECT_EQ(read.body.find("s3cret"), std::string::npos) << "no stored secret comes back";
    EXPECT_EQ(read.body.find("ABCDEFGHIJKLMNO"), std::string::npos);
    const Json got = json(read);
    EXPECT_EQ(got["error"], "");
    if (!c.wantQQ.is_null()) {
      EXPECT_EQ(got["qq"], c.wantQQ);
    }
    if (!c.wantTelegram.is_null()) {
      EXPECT_EQ(got["telegram"], c.wantTelegram);
    }
    for (const std::string& held : c.yamlHolds) EXPECT_NE(configYaml().find(held), std::string::npos) << held;
  }
}

TEST_F(ChannelRoutesTest, RefusalsRestartNothing) {
  EXPECT_EQ(json(post("/api/channels/telegram", R"({"enabled":true,"token":"a'b"})")),
            (Json{{"ok", false}, {"reason", "Bot Token 含非法字符"}}));
  EXPECT_EQ(json(post("/api/channels/qq", R"({"enabled":true,"secret":"a\nb"})"))["reason"], "QQ 凭据含非法控制字符");
  EXPECT_EQ(json(post("/api/channels/weixin", R"({"account_id":"a\u0000"})"))["reason"], "微信账号标识含非法字符");
  // Valid JSON that is not an object gets the same BAD_JSON answer that a body with no readable
  // JSON would deserve, with status 400.
  const RawResponse array = post("/api/channels/qq", "[1,2]");
  EXPECT_EQ(array.status, 400);
  EXPECT_EQ(json(array), (Json{{"ok", false}, {"reason", "BAD_JSON"}}));
  EXPECT_EQ(post("/api/channels/binding", R"({"remove":"yes"})").status, 400);
  const RawResponse get = s.request("GET", "/api/channels/qq");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(json(get), (Json{{"ok", false}}));
  // The unclosed bracket makes the whole file unparsable. A save is then refused, while the read
  // still answers, with the error text and an empty bindings object.
  setConfigYaml("gateway: [broken\n");
  EXPECT_EQ(json(post("/api/channels/weixin", R"({"enabled":true})"))["reason"], "写入失败：");
  EXPECT_EQ(channels()["error"], "config.yaml 读不了：ParserError");
  EXPECT_EQ(channels()["bindings"], Json::object());
  // Checked once at the end, so the zero covers all the requests above, including the save that
  // failed on the unreadable file.
  EXPECT_EQ(sup.restarts.load(), 0);
}

TEST_F(ChannelRoutesTest, WeixinQRLoginThroughItsPhases) {
  const Json qr = json(post("/api/channels/weixin/qr", "ignored"));
  EXPECT_EQ(qr["ok"], true) << qr;
  EXPECT_EQ(qr["token"], "sim-qr-ticket");
  EXPECT_EQ(qr["url"], "https://liteapp.stand-in.invalid/q/sim-qr-ticket");
  // The smallest QR code has 21 modules a side. This is an ASSERT because the lines below index
  // the first row of the matrix.
  ASSERT_GT(qr["size"].get<int>(), 20);
  EXPECT_EQ(qr["matrix"].size(), qr["size"].get<std::size_t>());
  EXPECT_EQ(qr["matrix"][0].get<std::string>().find_first_not_of("01"), std::string::npos);
  EXPECT_EQ(qr["matrix"][0].get<std::string>().substr(0, 2), "00") << "border of 2";

  // The count is taken first so that the check after the 513-character token compares sizes and
  // does not depend on how many calls the QR request made.
  const std::size_t callsBefore = weixinCalls().size();
  EXPECT_EQ(json(post("/api/channels/weixin/poll", Json{{"token", std::string(513, 'a')}}.dump())),
            (Json{{"phase", "error"}, {"account_id", ""}, {"error", "无效的二维码 token"}}));
  EXPECT_EQ(weixinCalls().size(), callsBefore) << "no snippet ran";

  // The token comes from the query string here, so a body that is not JSON does no harm; the next
  // two polls send it in the body. The three polls in a row answer wait, scaned and confirmed, and
  // their order matters.
  EXPECT_EQ(json(post("/api/channels/weixin/poll?token=sim-qr-ticket", "not json"))["phase"], "wait");
  EXPECT_EQ(json(post("/api/channels/weixin/poll", R"({"token":"sim qr/ticket"})"))["phase"], "scaned");
  EXPECT_EQ(sup.restarts.load(), 0);
  const Json confirmed = json(post("/api/channels/weixin/poll", R"({"token":"sim-qr-ticket"})"));
  EXPECT_EQ(confirmed, (Json{{"phase", "confirmed"}, {"account_id", "sim-bot@im.bot"}, {"error", ""}}));
  EXPECT_EQ(sup.restarts.load(), 1);

  const Json calls = weixinCalls();
  EXPECT_EQ(calls[1]["endpoint"], "ilink/bot/get_qrcode_status?qrcode=sim-qr-ticket");
  // The token is percent-encoded before it enters the endpoint: the space becomes %20 and the
  // slash %2F, so neither can alter the query or the path.
  EXPECT_EQ(calls[2]["endpoint"], "ilink/bot/get_qrcode_status?qrcode=sim%20qr%2Fticket");
  EXPECT_EQ(calls[2]["timeout_ms"], 35000);
  // Saving the account is the last recorded call, made for this backend's profile, which is why
  // the listing below can report it as enabled.
  EXPECT_EQ(calls.back()["call"], "save_weixin_account");
  EXPECT_EQ(calls.back()["home"], profile());

  const Json weixin = channels()["weixin"];
  EXPECT_EQ(weixin, (Json{{"enabled", true}, {"account_id", "sim-bot@im.bot"}, {"has_token", true},
                          {"user_id", "sim-user@im.wechat"}}));
}

TEST_F(ChannelRoutesTest, BindingsAsATable) {
  ASSERT_TRUE(writeFileAtomic(tavikFile(), R"({"owner":"me","gateway_bindings":{"telegram":["telegram:dm:1"]}})").ok());
  struct Case {
    Json body;
    std::string reason;  // empty: accepted
    // The list the file must hold after the row, whether the request was accepted or refused.
    Json qqList;
  };
  const std::string key = "agent:main:qqbot:dm:123456";
  // The rows build on each other, since the file is not reset between them. The second adds the
  // same key again and the list keeps one entry. Removing an unbound or empty key is accepted and
  // changes nothing, while adding an empty key is refused. The last row leaves an empty list, not
  // a missing one.
  const Case cases[] = {
      {{{"platform", " qqbot "}, {"key", key}}, "", Json::array({key})},
      {{{"platform", "qqbot"}, {"key", key}}, "", Json::array({key})},
      {{{"platform", "qqbot"}, {"key", "qqbot:dm:9"}, {"remove", true}}, "", Json::array({key})},
      {{{"platform", "qqbot"}, {"key", ""}, {"remove", true}}, "", Json::array({key})},
      {{{"platform", "qqbot"}, {"key", "agent:main:qqbot:group:123456"}}, "会话键格式无效（必须是精确的 DM 会话键）",
       Json::array({key})},
      {{{"platform", "qqbot"}, {"key", ""}}, "缺少会话键", Json::array({key})},
      {{{"platform", "api_server"}, {"key", "qqbot:dm:1"}}, "不支持的通道平台", Json::array({key})},
      {{{"platform", "qqbot"}, {"key", key}, {"remove", true}}, "", Json::array()},
  };
  for (const Case& c : cases) {
    const Json reply = json(post("/api/channels/binding", c.body.dump()));
    if (c.reason.empty()) {
      EXPECT_EQ(reply, (Json{{"ok", true}})) << c.body;
    } else {
      EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", c.reason}})) << c.body;
    }
    const Json file = Json::parse(readFile(tavikFile()).bytes);
    EXPECT_EQ(file["gateway_bindings"]["qqbot"], c.qqList) << c.body;
    // Saving a binding rewrites the file, so the fields it has no business with must come through
    // unchanged in each row.
    EXPECT_EQ(file["owner"], "me");
    EXPECT_EQ(file["gateway_bindings"]["telegram"], Json::array({"telegram:dm:1"}));
  }
  EXPECT_EQ(channels()["bindings"], (Json{{"qqbot", Json::array()}, {"telegram", {"telegram:dm:1"}}}));
  EXPECT_EQ(sup.restarts.load(), 0) << "the engine reads its bindings itself";

  ASSERT_TRUE(writeFileAtomic(tavikFile(), "{broken").ok());
  const Json refused = json(post("/api/channels/binding", Json{{"platform", "qqbot"}, {"key", key}}.dump()));
  EXPECT_EQ(refused["ok"], false);
  EXPECT_TRUE(refused["reason"].get<std::string>().starts_with("写入失败：")) << refused;
  EXPECT_EQ(readFile(tavikFile()).bytes, "{broken") << "an undecodable file is never replaced";
}

TEST_F(ChannelRoutesTest, HealthAndSessionsFromTheGatewayLog) {
  // With no gateway log the two routes differ: health is an empty object, sessions is null and not
  // an empty list.
  EXPECT_EQ(json(s.request("GET", "/api/channels/health")), (Json{{"health", Json::object()}}));
  EXPECT_EQ(json(s.request("GET", "/api/channels/sessions")), (Json{{"sessions", nullptr}}));
  ASSERT_TRUE(writeFileAtomic(tavikFile(), R"({"gateway_bindings":{"qqbot":["qqbot:dm:77"]}})").ok());
  ASSERT_TRUE(writeFileAtomic(joinPath(s.appDir(), "gateway.log"),
                              "2026-12-14 09:00:00,100 ERROR gateway.qq: ✗ qqbot failed: 401\n"
                              "2026-12-14 09:00:05,200 INFO gateway.qq: ✓ qqbot connected\n"
                              "inbound qqbot:dm:77 hello\ninbound agent:main:telegram:dm:5 hi\n")
                  .ok());
  // The failure at 09:00:00 is followed by a connection at 09:00:05, and the later line decides.
  // The reported text has lost its time, logger name and tick.
  EXPECT_EQ(json(s.request("GET", "/api/channels/health")),
            (Json{{"health", {{"qqbot", {{"platform", "qqbot"}, {"ok", true}, {"line", "qqbot connected"}}}}}}));
  // A session is allowed when its key is in the bindings of its platform: qqbot:dm:77 is listed
  // above, the telegram key is not.
  EXPECT_EQ(json(s.request("GET", "/api/channels/sessions")),
            (Json{{"sessions",
                   {{{"platform", "qqbot"}, {"key", "qqbot:dm:77"}, {"allowed", true}},
                    {{"platform", "telegram"}, {"key", "agent:main:telegram:dm:5"}, {"allowed", false}}}}}));
}

}  // namespace
}  // namespace velkin
