// /api/v07/adult-intimacy over HTTP against the stand-in day service: the scrubbed view, the
// order of the refusals made before anything is sent (money or gifts, the companion's own
// operations, the set-up operations from anywhere but this computer), the three older forms, the
// reply and its refusal mapping, and the stand-in's boundary following the accepted operations.
// Each case is a scenario, a request, the reply and the requests the day service received.
#include "support/desktop_fixture.h"
#include "support/partner_exchange.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

// The two paths belong to different servers: kRoute is what the tests ask of the desktop, and
// kAdult is the day service's own path, used in the scenario rules that script its answers.
constexpr const char* kRoute = "/api/v07/adult-intimacy";
constexpr const char* kAdult = "/api/phone/intimacy/adult";
constexpr const char* kNoScene = "当前没有正在进行中的亲密场景";
// The route uses this sentence in two places. It is the detail of a refusal made before anything
// is sent, and the reason when the day service itself answers MONEY_OR_GIFT_CANNOT_UNLOCK_CONSENT.
constexpr const char* kMoneySentence = "礼物、金钱或打卡积分绝不能用来换取亲密同意";

Json refusal(const char* reason) { return {{"ok", false}, {"reason", reason}}; }
// This form puts a reason_code key in the document even when the code is null. The comparisons are
// on whole documents, so it is not interchangeable with the form above, where the key is absent.
Json refusal(const char* reason, Json code) { return {{"ok", false}, {"reason", reason}, {"reason_code", std::move(code)}}; }

// The day service answers the first POST with this document, later ones as the stand-in does.
Json firstAnswer(Json doc) {
  return {{"rules", {{{"method", "POST"}, {"path", kAdult}, {"times", 1}, {"json", std::move(doc)}}}}};
}

// Each helper sends one request and returns the reply together with the POST bodies the day
// service received, so a test can check both what the caller saw and what was sent on its behalf.
class AdultIntimacyRoute : public ::testing::Test {
 protected:
  PartnerExchange post(const std::string& body, const Json& scenario = Json::object(), bool offline = false) {
    return partnerExchange(srv, sim, scenario, offline, "POST", kRoute, body);
  }
  PartnerExchange get(const Json& scenario = Json::object(), bool offline = false) {
    return partnerExchange(srv, sim, scenario, offline, "GET", kRoute, "");
  }
  Json view(const Json& scenario = Json::object()) {
    const PartnerExchange got = get(scenario);
    // This is an EXPECT because a fatal gtest assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(got.reply["supported"], true) << got.reply.dump();
    return got.reply["intimacy"];
  }
  // A POST with exactly these headers (and the content type); the bodies the day service got.
  PartnerExchange postWith(HeaderList headers, const std::string& body) {
    // The headers decide where the request appears to come from, which is what the set-up test
    // varies. This helper takes no scenario.
    return partnerPostWith(srv, sim, std::move(headers), kRoute, body);
  }

  DaySim sim;
  DesktopServer srv{{.dayPort = sim.port()}};
};

TEST_F(AdultIntimacyRoute, TheViewLeavesOutWhatTheCompanionKeeps) {
  const Json intimacy = view();
  EXPECT_EQ(intimacy["view"], "partner_default");
  for (const char* key : {"raw_seed", "private_note", "orgasm_receipts"}) EXPECT_FALSE(intimacy.contains(key)) << key;
  // This field is kept but zeroed, unlike the three keys above, which have to be missing
  // altogether.
  EXPECT_EQ(intimacy["body_and_desire"]["frustration_debt"], 0) << "the stand-in holds 7";
  EXPECT_EQ(intimacy["body_and_desire"]["money_or_gift_unlocks_consent"], false);
  EXPECT_EQ(intimacy["adult_gate"]["gate_open"], false);
  EXPECT_EQ(intimacy["preference_menu"]["draft_and_subject_stances_redacted"], true);
  EXPECT_FALSE(intimacy["preference_menu"].contains("draft_seed"));
  const Json& solo = intimacy["solo_and_memory"];
  // The count catches any additional key beside solo, even one this test does not know by name.
  EXPECT_EQ(solo.size(), 1u) << solo.dump();
  EXPECT_FALSE(solo["solo"].contains("entries"));
  EXPECT_EQ(solo["solo"]["solo_partition_redacted"], true);

  EXPECT_EQ(get(Json::object(), true).reply,
            (Json{{"ok", true}, {"supported", false}, {"reason_code", "DAY_PORT_OFFLINE"}, {"intimacy", nullptr}}));
  // The 404 carries a body with ok true, so the case passes only if the HTTP status outweighs the
  // document.
  EXPECT_EQ(get({{"rules", {phoneRule("GET", kAdult, 404, {{"ok", true}})}}}).reply["reason_code"],
            "ADULT_INTIMACY_API_NOT_DEPLOYED");
}

TEST_F(AdultIntimacyRoute, RefusalsBeforeAnythingIsSent) {
  const Json money = {{"ok", false}, {"reason", "MONETIZED_OR_GIFT_CONSENT_FORBIDDEN"}, {"detail", kMoneySentence}};
  const Json subjectOnly = {{"ok", false}, {"reason", "SUBJECT_PRIVACY_BOUNDARY_FORBIDDEN"},
                            {"detail", "独处隐私与角色内部体验属于TA自己的私密域，伴侣端不直接操控或窥探"}};
  const Json badJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  const Json unknown = refusal("UNKNOWN_ADULT_INTIMACY_OP");
  // A pause whose reason fills the body to the given size.
  const auto bodyOf = [](std::size_t size) {
    // The head is 30 bytes and the closing quote and brace are 2, so a size of 32769 gets 32737
    // filler bytes. The size is unsigned and must be at least 32, or the subtraction wraps round.
    const std::string head = R"({"op":"pause_scene","reason":")";
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
  };
  const std::string overCap = bodyOf(32769);
  // Rows with two faults fix the order of the checks: money beside an unknown operation, or beside
  // one of the companion's own, is answered as money. The " Tip " row shows that the key is
  // matched without regard to case or surrounding blanks. The companion's own operation is refused
  // with 403 even while the day service is down, so that check comes before the service is tried.
  const struct {
    const char* name;
    std::string body;
    bool offline;
    int status;
    Json reply;
  } cases[] = {
      {"a tip beside a pause", R"({"op":"pause_scene","permit_id":"p"," Tip ":5})", false, 403, money},
      {"money with an unknown operation", R"({"op":"whatever","MONEY":1})", false, 403, money},
      {"a streak before the companion's own operation", R"({"op":"record_private_memory","streak_days":3})", false, 403, money},
      {"the companion's own operation, day service down", R"({"op":"evaluate_solo_window"})", true, 403, subjectOnly},
      {"an operation of blanks", R"({"op":"  ","action":"stop_scene"})", false, 400, unknown},
      {"names keep their case", R"({"op":"Stop_Scene"})", false, 400, unknown},
      {"no operation", R"({"permit_id":"p"})", false, 400, unknown},
      {"an empty body", "", false, 400, badJSON},
      {"trailing data", R"({"op":"stop_scene"} {})", false, 400, badJSON},
      {"one byte over the cap", overCap, false, 400, badJSON},
      {"a list", R"([{"op":"stop_scene"}])", false, 400, badJSON},
      {"day service down", R"({"op":"stop_scene"})", true, 200, refusal("日常后台未启动，暂时无法同步亲密边界设置")},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = post(c.body, Json::object(), c.offline);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
    // The reply alone would not show that the refusal came first; the empty list proves that no
    // POST went out.
    EXPECT_TRUE(got.posts.empty()) << c.name;
  }

  // Within the cap, the operation named by action, an empty op giving way to it; a nested gift
  // is neither refused nor sent.
  EXPECT_EQ(post(bodyOf(32768)).posts.size(), 1u);
  // The second body shows that blanks around the name are trimmed, although its case has to match.
  // An empty op falls back to action, while the op of two blanks in the table above does not.
  for (const char* body : {R"({"action":"stop_scene","permit_id":"p"})", R"({"op":"","action":" stop_scene ","permit_id":"p"})"}) {
    const PartnerExchange stop = post(body);
    EXPECT_EQ(stop.reply["ok"], true) << body;
    // The caller sent no by field; the desktop adds it and renames op to action.
    EXPECT_EQ(stop.posts, (std::vector<Json>{{{"action", "stop_scene"}, {"permit_id", "p"}, {"by", "partner"}}})) << body;
  }
  // Only keys at the top level count as money or gifts. The unknown extra object is dropped as a
  // whole, so the gift inside it goes no further.
  const PartnerExchange nested = post(R"({"op":"pause_scene","permit_id":"p","extra":{"gift":"rose"}})");
  EXPECT_EQ(nested.status, 200);
  EXPECT_EQ(nested.posts, (std::vector<Json>{{{"action", "pause_scene"}, {"permit_id", "p"}, {"by", "partner"}}}));
}

TEST_F(AdultIntimacyRoute, SetUpOnlyFromThisComputer) {
  // The body is valid as it stands and is accepted further down with local headers, so the
  // refusals in the loop can only come from the headers.
  const std::string gate = R"({"op":"configure_adult_gate","adult_confirmed":true,"feature_enabled":true,"declared_age":30})";
  const std::vector<HeadersFrom> elsewhere = headersFromElsewhere(srv);
  for (const auto& c : elsewhere) {
    const PartnerExchange got = postWith(c.headers, gate);
    EXPECT_EQ(got.status, 403) << c.name;
    EXPECT_EQ(got.reply, deployerLocalOnlyRefusal()) << c.name;
    EXPECT_TRUE(got.posts.empty()) << c.name;
  }
  // Index 0 has to be the paired device, so this case depends on the order in which
  // headersFromElsewhere lists its entries.
  const PartnerExchange paired = postWith(elsewhere[0].headers, R"({"op":"pause_scene","permit_id":"p"})");
  EXPECT_EQ(paired.status, 200) << "a paired device may still shape a scene";
  EXPECT_EQ(paired.posts.size(), 1u);

  const PartnerExchange local = postWith(localDeployerHeaders(srv), gate);
  EXPECT_EQ(local.status, 200) << local.reply.dump();
  // The attested_by stamp comes from the desktop and not from the request body.
  EXPECT_EQ(local.posts, (std::vector<Json>{{{"action", "configure_adult_gate"}, {"adult_confirmed", true}, {"feature_enabled", true},
                                             {"declared_age", 30}, {"attested_by", "deployer"}}}));
  EXPECT_EQ(view()["adult_gate"]["gate_open"], true) << "the stand-in opened the gate";
}

TEST_F(AdultIntimacyRoute, OlderForms) {
  // The three older forms are provoked by different codes: unknown_action here, ACTION_INVALID for
  // the disconnect and BAD_INVALID_FIELDS for the review.
  const Json unknownOnce = firstAnswer({{"ok", false}, {"reason_code", "unknown_action"}});
  // The resend changes only the action name; the permit and the kind go out again as they were.
  const PartnerExchange setback = post(R"({"op":"record_setback","permit_id":"p","kind":"cramp"})", unknownOnce);
  EXPECT_EQ(setback.posts, (std::vector<Json>{{{"action", "record_setback"}, {"permit_id", "p"}, {"kind", "cramp"}},
                                              {{"action", "record_setback_or_query"}, {"permit_id", "p"}, {"kind", "cramp"}}}));
  EXPECT_EQ(setback.reply["ok"], true);

  const PartnerExchange lost = post(R"({"op":"handle_disconnect","permit_id":" p9 ","reason":"LOST"})",
                                    firstAnswer({{"ok", false}, {"reason_code", "ACTION_INVALID"}}));
  ASSERT_EQ(lost.posts.size(), 2u);
  // The fallback is a different operation. The permit id " p9 " arrives trimmed, and the caller's
  // reason LOST gives way to a fixed one.
  EXPECT_EQ(lost.posts[1], (Json{{"action", "pause_scene"}, {"permit_id", "p9"}, {"by", "host"}, {"reason", "PAUSED_PRESENCE_UNKNOWN"}}));
  EXPECT_EQ(lost.reply["ok"], true);
  const PartnerExchange noPermit = post(R"({"op":"handle_disconnect"})", unknownOnce);
  EXPECT_EQ(noPermit.posts.size(), 1u) << "without a permit there is nothing to pause";
  // With no second attempt, the first refusal is what the caller gets, and the code doubles as the
  // reason because no sentence is mapped to it.
  EXPECT_EQ(noPermit.reply, refusal("unknown_action", "unknown_action"));

  const PartnerExchange review = post(R"({"op":"clear_review","permit_id":"p","note":"ok"})",
                                      firstAnswer({{"ok", false}, {"reason_code", "BAD_INVALID_FIELDS"}}));
  // Here the action stays the same and the resend leaves out attested_by, the field the desktop
  // had added.
  EXPECT_EQ(review.posts, (std::vector<Json>{{{"action", "clear_review"}, {"permit_id", "p"}, {"note", "ok"}, {"attested_by", "deployer"}},
                                             {{"action", "clear_review"}, {"permit_id", "p"}, {"note", "ok"}}}));
  // stop_scene meets the same unknown_action answer as the setback, so the single POST shows that
  // the resend depends on the operation as well as on the code.
  EXPECT_EQ(post(R"({"op":"stop_scene"})", unknownOnce).posts.size(), 1u) << "other operations are not resent";
}

TEST_F(AdultIntimacyRoute, ReplyAndRefusalMapping) {
  // Codes are matched with their case and blanks intact: X_FORBIDDEN gives 403 while x_forbidden
  // stays at 200, and a leading blank keeps adult_gate_closed from being mapped. The string "true"
  // is not accepted as ok. In a success, an empty safe_output and a decision that is not a string
  // are left out, a missing status becomes null, an object under data is reduced to the partner
  // view and a list passes unchanged.
  const struct {
    Json answer;
    int status;
    Json reply;
  } cases[] = {
      {{{"ok", false}, {"reason_code", "ADULT_GATE_CLOSED"}}, 200,
       refusal("尚未开启部署者成年确认门，亲密开关默认保持关闭", "ADULT_GATE_CLOSED")},
      {{{"ok", false}, {"reason_code", "SUBJECT_UNAVAILABLE"}}, 200,
       refusal("TA或伴侣当前睡着、醉酒或身体不适，已按安全边界自动谢绝", "SUBJECT_UNAVAILABLE")},
      {{{"ok", false}, {"reason_code", "PERMIT_NOT_FOUND:p9"}}, 200, refusal(kNoScene, "PERMIT_NOT_FOUND:p9")},
      {{{"ok", false}, {"reason_code", "PERMIT_ID_INVALID"}}, 200, refusal(kNoScene, "PERMIT_ID_INVALID")},
      {{{"ok", false}, {"reason_code", "X_FORBIDDEN"}}, 403, refusal("X_FORBIDDEN", "X_FORBIDDEN")},
      {{{"ok", false}, {"reason_code", "x_forbidden"}}, 200, refusal("x_forbidden", "x_forbidden")},
      {{{"ok", false}, {"reason_code", "MONEY_OR_GIFT_CANNOT_UNLOCK_CONSENT"}}, 403,
       refusal(kMoneySentence, "MONEY_OR_GIFT_CANNOT_UNLOCK_CONSENT")},
      {{{"ok", false}, {"reason_code", " adult_gate_closed"}}, 200, refusal(" adult_gate_closed", " adult_gate_closed")},
      {{{"ok", false}}, 200, refusal("ADULT_INTIMACY_REJECTED", nullptr)},
      {{{"ok", false}, {"reason_code", 7}}, 200, refusal("ADULT_INTIMACY_REJECTED", 7)},
      {{{"ok", "true"}, {"reason_code", "THIRD_PARTY_PRESENT"}}, 200,
       refusal("检测到第三人在场，已自动拦截亲密场景", "THIRD_PARTY_PRESENT")},
      {{{"ok", true}, {"status", "ACTIVE"}, {"decision", "ACCEPTED"}, {"safe_output", ""}, {"data", {{"raw_seed", 1}}}}, 200,
       {{"ok", true}, {"status", "ACTIVE"}, {"decision", "ACCEPTED"}, {"data", {{"view", "partner_default"}}}}},
      {{{"ok", true}, {"decision", 5}, {"safe_output", "先抱一会儿"}, {"data", {1}}}, 200,
       {{"ok", true}, {"status", nullptr}, {"safe_output", "先抱一会儿"}, {"data", {1}}}},
  };
  for (const auto& c : cases) {
    // Every answer is sent with HTTP 409, the successes too, so the outcome has to be read from
    // the document and not from the status.
    const PartnerExchange got = post(R"({"op":"respond_scene","permit_id":"p","decision":"ACCEPT"})",
                                     {{"rules", {phoneRule("POST", kAdult, 409, c.answer)}}});
    EXPECT_EQ(got.status, c.status) << c.answer.dump();
    EXPECT_EQ(got.reply, c.reply) << c.answer.dump();
  }
  const char* stop = R"({"op":"stop_scene"})";
  // 404 is the exception to that: it means the interface is absent, even with ok true in the body.
  // Neither this refusal nor the next has a reason_code key.
  EXPECT_EQ(post(stop, {{"rules", {phoneRule("POST", kAdult, 404, {{"ok", true}})}}}).reply,
            refusal("当前运行环境尚未部署 36B 成年亲密安全接口"));
  // A 200 whose body is not JSON falls back to the general failure sentence.
  EXPECT_EQ(post(stop, {{"rules", {phoneTextRule("POST", kAdult, 200, "<html>")}}}).reply,
            refusal("同步亲密边界状态失败，请稍后重试"));
}

// Accepted operations arrive with their stamps and keys and shape the stand-in's boundary.
TEST_F(AdultIntimacyRoute, TheBoundaryFollowsTheOperations) {
  const PartnerExchange proposed = post(R"({"op":"propose_scene","categories":["cuddle"],"desired_tier":"SUGGESTIVE"})");
  ASSERT_EQ(proposed.posts.size(), 1u);
  // Reading the key with a default turns a missing one into a failed match with the body printed,
  // instead of an exception. The whole key has to match, so a longer number fails too.
  EXPECT_TRUE(std::regex_match(proposed.posts[0].value("operation_key", ""), std::regex("desk-propose-[0-9]{19}")))
      << proposed.posts[0].dump();
  EXPECT_EQ(proposed.posts[0]["proposer"], "partner");
  EXPECT_EQ(proposed.reply["data"]["view"], "partner_default") << "the success's data is the partner view";
  EXPECT_FALSE(proposed.reply["data"].contains("raw_seed"));

  const Json scene = {{"adult_scene", true}};
  // The same scenario goes to this POST and to the view after it, since the view has to find the
  // scene that was just narrowed.
  EXPECT_EQ(post(R"({"op":"narrow_scene","permit_id":"permit-stand-in","tier_cap":"FADE_OUT"})", scene).reply["ok"], true);
  EXPECT_EQ(view(scene)["scene_permit"]["active_permit"]["tier_cap"], "FADE_OUT");

  for (const char* body : {R"({"op":"configure_body_profile","preset":"soft","user_genitals":"x"})",
                           R"({"op":"register_render_route","route_id":"local-fade","max_tier":"FADE_OUT","set_default":true})",
                           R"({"op":"confirm_preference_seed","desire_baseline":"calm"})",
                           R"({"op":"update_partner_limits","preferred_tier":"SUGGESTIVE","stop_words":["停"]})",
                           R"({"op":"update_private_space","door_closed":true,"third_party_present":false})"}) {
    EXPECT_EQ(post(body).reply["ok"], true) << body;
  }
  const Json after = view();
  EXPECT_EQ(after["body_and_desire"]["preset"], "soft");
  EXPECT_EQ(after["render_routes"][0]["route_id"], "local-fade");
  EXPECT_EQ(after["preference_menu"]["seed_confirmed"], true);
  EXPECT_EQ(after["partner_limits"]["stop_words"], Json::array({"停"}));
  EXPECT_EQ(after["private_space"]["door_closed"], true);
}

}  // namespace
}  // namespace velkin
