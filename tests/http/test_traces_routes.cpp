// The /api/v08 routes of the living traces over HTTP against the stand-in day service: one
// scenario and one request per case, the reply and what reached the day service (its journal).
// The stand-in keeps what an accepted action changed, so the next GET shows it.
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

constexpr const char* kBody = "/api/v08/composable-body";
constexpr const char* kBodyPhone = "/api/phone/v08/composable-body";
constexpr const char* kEncounters = "/api/v08/v03-encounters";
constexpr const char* kEncountersPhone = "/api/phone/v03/encounters";
constexpr const char* kEchoes = "/api/v08/emergent-echoes";
constexpr const char* kEchoesPhone = "/api/phone/v08/emergent-echoes";

// Parsing runs with exceptions off, so malformed text gives a discarded value instead of a throw.
// Such a value is not equal to an expected object, so the comparison fails with the case's name.
Json parsed(const std::string& text) { return Json::parse(text, nullptr, false); }

Json refused(const char* reason) { return {{"ok", false}, {"reason", reason}}; }
// Some refusals carry their code twice, under error and reason, while refused() gives a reason
// alone. Replies are compared whole, so picking the wrong helper for a case fails even when the
// code itself is right.
Json coded(const char* code) { return {{"ok", false}, {"error", code}, {"reason", code}}; }

// The status is the one the desktop gives the page, not the day service's. An action the day
// service turns down still has status 200 here, with ok false in the reply, so such a case must
// spell out its reply; left null, it would be checked as a success.
struct Case {
  const char* name = "";
  std::string body = "";
  int status = 400;
  Json reply{};  // null: the success envelope
};

class TracesRoutesTest : public ::testing::Test {
 protected:
  // Posts the body; the reply must be as the case says. Gives the bodies the day service received.
  std::vector<Json> post(const Case& c, const char* route, const char* phonePath) {
    // The journal keeps the entries of earlier requests to the same path. Remembering its length
    // first lets the loop below return just what this request added: with 2 entries before and 3
    // after, only index 2 is returned.
    const std::size_t before = sim.journal(phonePath).size();
    const RawResponse r = srv.request("POST", route, {{"Content-Type", "application/json"}}, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    const Json reply = parsed(r.body);
    if (!c.reply.is_null()) {
      EXPECT_EQ(reply, c.reply) << c.name;
    } else {
      // value() with a default turns a missing key into a failed comparison that prints the body,
      // where a plain lookup on this const object would not be valid.
      EXPECT_EQ(reply.value("ok", false), true) << c.name << ": " << r.body;
      EXPECT_EQ(reply.value("view", ""), "partner_default") << c.name;
    }
    std::vector<Json> bodies;
    const std::vector<Json> journal = sim.journal(phonePath);
    // A journal entry holds the received body as text, so it is parsed a second time before its
    // fields can be compared.
    for (std::size_t i = before; i < journal.size(); ++i) bodies.push_back(parsed(journal[i]["body"].get<std::string>()));
    return bodies;
  }

  // Status 200 is expected here even when the day service is down, because the desktop reports
  // that in the body. The closed-port test relies on this.
  Json get(const char* route) {
    const RawResponse r = srv.request("GET", route);
    EXPECT_EQ(r.status, 200) << r.body;
    return parsed(r.body);
  }

  DaySim sim;
  DesktopServer srv{{.dayPort = sim.port()}};
};

// Every refusal of the frame, on both routes: nothing reaches the day service.
TEST_F(TracesRoutesTest, RefusalsSendNothing) {
  std::string longNote;
  // The character takes three bytes in UTF-8, so the note is 101 characters but 303 bytes long.
  // The case's name counts characters.
  for (int i = 0; i < 101; ++i) longNote += "暖";
  // Trailing spaces are legal after a JSON value, so the body they are added to would still parse.
  // Its refusal therefore comes from the length alone.
  const std::string over(70000, ' ');
  // Several cases fix the order and strictness of the checks. A forbidden field is found before
  // the action is judged, or "anything" would give a 403, and it is found despite a leading space
  // and capitals. The action itself must match in case. A missing kind and a null kind have
  // different reasons.
  const Case bodyCases[] = {
      {"over the cap", R"({"action":"offer_ordinary_care","care_kind":"warm_pad"})" + over, 400, coded("BAD_JSON")},
      {"empty", "", 400, coded("BAD_JSON")},
      {"an array", R"([{"action":"offer_ordinary_care"}])", 400, coded("BAD_JSON")},
      {"two objects", R"({"action":"offer_ordinary_care","care_kind":"warm_pad"} {})", 400, coded("BAD_JSON")},
      {"a numeric action", R"({"action":1,"care_kind":"warm_pad"})", 400, coded("MISSING_ACTION")},
      {"affection_score, whatever the action", R"({"action":"anything"," Affection_Score":5})", 400,
       coded("INVALID_FIELDS")},
      {"a capitalised action", R"({"action":"Offer_ordinary_care","care_kind":"warm_pad"})", 403,
       refused("FORBIDDEN_PARTNER_ACTION")},
      {"no kind", R"({"action":"offer_ordinary_care"})", 400, refused("MISSING_REQUIRED_FIELDS")},
      {"a null kind", R"({"action":"offer_ordinary_care","care_kind":null})", 400, refused("INVALID_CARE_KIND")},
      {"a 101-character note", R"({"action":"offer_ordinary_care","care_kind":"warm_pad","note_cn":")" + longNote + "\"}",
       400, refused("INVALID_NOTE")},
  };
  for (const Case& c : bodyCases) EXPECT_TRUE(post(c, kBody, kBodyPhone).empty()) << c.name;

  const std::string title81(81, 't');
  // Page counts are tried just outside a range, at 0 and 100, and between whole numbers at 12.5. A
  // title or id that is too long gets the same reason as a missing one, while the optional topic
  // has a reason of its own.
  const Case encounterCases[] = {
      {"visibility on an unknown action", R"({"action":"peek"," Visibility":"shared"})", 400, coded("INVALID_FIELDS")},
      {"12.5 pages", R"({"action":"drop_shared_material","title_cn":"t","excerpt_cn":"e","page_count":12.5})", 400,
       refused("INVALID_PAGE_COUNT")},
      {"0 pages", R"({"action":"drop_shared_material","title_cn":"t","excerpt_cn":"e","page_count":0})", 400,
       refused("INVALID_PAGE_COUNT")},
      {"100 pages", R"({"action":"drop_shared_material","title_cn":"t","excerpt_cn":"e","page_count":100})", 400,
       refused("INVALID_PAGE_COUNT")},
      {"an 81-character title", R"({"action":"drop_shared_material","title_cn":")" + title81 + R"(","excerpt_cn":"e"})",
       400, refused("MISSING_REQUIRED_FIELDS")},
      {"an 81-character topic",
       R"({"action":"drop_shared_material","title_cn":"t","excerpt_cn":"e","topic_tag":")" + title81 + "\"}", 400,
       refused("INVALID_TOPIC_TAG")},
      {"a 97-character id", R"({"action":"withdraw_shared_material","material_id":")" + std::string(97, 'm') + "\"}",
       400, refused("MISSING_REQUIRED_FIELDS")},
  };
  for (const Case& c : encounterCases) EXPECT_TRUE(post(c, kEncounters, kEncountersPhone).empty()) << c.name;

  for (const char* route : {kBody, kEncounters}) {
    const RawResponse r = srv.request("PUT", route, {}, "{}");
    EXPECT_EQ(r.status, 405) << route;
    EXPECT_EQ(parsed(r.body), coded("METHOD_NOT_ALLOWED")) << route;
  }
  // The PUT requests above did not go through post(), so the whole journals are checked once more
  // at the end. This works because no request in this test may reach the day service.
  EXPECT_TRUE(sim.journal(kBodyPhone).empty());
  EXPECT_TRUE(sim.journal(kEncountersPhone).empty());
}

TEST_F(TracesRoutesTest, ComposableBody) {
  const Json view = get(kBody);
  EXPECT_EQ(view["ok"], true);
  EXPECT_EQ(view["status"], "ready");
  const Json& data = view["data"];
  EXPECT_EQ(view["composable_body"], data);
  EXPECT_EQ(data["view"], "partner_default");
  EXPECT_EQ(data["private_text_included"], false);
  const std::string shown = data.dump();
  // The names are searched for in the serialized view, so a hit counts at any depth and in keys as
  // well as values. A prefix such as "hidden_" covers every name that starts with it.
  for (const char* gone : {"menstrual_cycle", "packs", "hidden_", "private_note", "current_feeling_cn", "care-002",
                           "care-003", "dir-3", "operation_key", "body_state"}) {
    EXPECT_EQ(shown.find(gone), std::string::npos) << gone;
  }
  EXPECT_EQ(data["shared_care_hint"]["hint_cn"], "午后窗边有点凉，想捧点热乎的");
  EXPECT_EQ(data["recent_partner_care"].size(), 2u);
  EXPECT_EQ(data["day_directions"][0]["status"], "in_progress");
  EXPECT_FALSE(data["day_directions"][1].contains("status")) << "an unknown status is left out";

  // The visibility field, which the encounters route refuses, is accepted here but not passed on.
  // The blank note is dropped too, which leaves three fields: the action, the kind trimmed and
  // lowered from " WARM_DRINK " to "warm_drink", and the operation key added by the desktop.
  const Case offer = {"a padded kind in capitals, a blank note",
                      R"({"action":" offer_ordinary_care ","care_kind":" WARM_DRINK ","note_cn":"  ","visibility":"x"})",
                      200};
  const std::vector<Json> posted = post(offer, kBody, kBodyPhone);
  ASSERT_EQ(posted.size(), 1u);
  const Json& sent = posted[0];
  EXPECT_EQ(sent.size(), 3u) << sent;
  EXPECT_EQ(sent["action"], "offer_ordinary_care");
  EXPECT_EQ(sent["care_kind"], "warm_drink");
  EXPECT_TRUE(std::regex_match(sent.value("operation_key", ""), std::regex(R"(^desk-body-\d{13}-[0-9a-f]{20}$)")))
      << sent;
  const Json after = get(kBody);
  // The view held two entries before the offer; the new one makes three and comes first.
  EXPECT_EQ(after["data"]["recent_partner_care"].size(), 3u);
  EXPECT_EQ(after["data"]["recent_partner_care"][0]["care_kind"], "warm_drink");
}

TEST_F(TracesRoutesTest, Encounters) {
  const Json view = get(kEncounters);
  const Json& data = view["v03_encounters"];
  EXPECT_EQ(view["data"], data);
  const std::string shown = data.dump();
  for (const char* gone : {"mat-099", "mat-098", "obj-diary", "internal_monologue", "hidden_", "private_count"}) {
    EXPECT_EQ(shown.find(gone), std::string::npos) << gone;
  }
  EXPECT_EQ(data["shared_materials"].size(), 3u);
  EXPECT_EQ(data["encounters"].size(), 2u);

  // The text "12" must arrive as the number 12, the title and excerpt without their padding, and
  // neither the null topic nor the unknown note at all.
  const Case drop = {"a drop with its pages as text",
                     R"({"action":"drop_shared_material","title_cn":" 渡船时刻表 ","excerpt_cn":" 雾天推迟 ",)"
                     R"("topic_tag":null,"page_count":"12","note":"dropped"})",
                     200};
  const std::vector<Json> dropped = post(drop, kEncounters, kEncountersPhone);
  ASSERT_EQ(dropped.size(), 1u);
  Json sent = dropped[0];
  EXPECT_TRUE(std::regex_match(sent.value("operation_key", ""), std::regex(R"(^desk-v08enc-\d{13}-[0-9a-f]{20}$)")));
  // The key differs from request to request, so its shape is checked above and it is then removed.
  // What is left can be compared whole, which also catches a field that should not have been
  // forwarded.
  sent.erase("operation_key");
  EXPECT_EQ(sent, (Json{{"action", "drop_shared_material"}, {"title_cn", "渡船时刻表"}, {"excerpt_cn", "雾天推迟"},
                        {"page_count", 12}}));

  const Json materials = get(kEncounters)["data"]["shared_materials"];
  // This has to stop the test on a mismatch, because indexing a const array past its end is
  // undefined.
  ASSERT_EQ(materials.size(), 4u);
  EXPECT_EQ(materials[0]["title_cn"], "渡船时刻表");
  EXPECT_EQ(materials[0]["status"], "RECEIVED_UNOPENED");
  const std::string id = materials[0]["material_id"];

  const Case withdraw = {"a withdrawal", R"({"action":"withdraw_shared_material","material_id":" )" + id + R"( "})", 200};
  const std::vector<Json> withdrawn = post(withdraw, kEncounters, kEncountersPhone);
  ASSERT_EQ(withdrawn.size(), 1u);
  EXPECT_EQ(withdrawn[0]["material_id"], id);
  EXPECT_EQ(get(kEncounters)["data"]["shared_materials"].size(), 3u) << "a withdrawn material leaves the view";

  // The day service's refusals: a 409 with a padded code, and a 409 without ok.
  const Case opened = {"an opened material",
                       R"({"action":"withdraw_shared_material","material_id":"mat-101"})", 200,
                       {{"ok", false}, {"reason", "这页材料已经翻开了，不再收回"}, {"reason_code", "MATERIAL_ALREADY_OPENED"}}};
  // One body in the journal shows that the refusal came from the day service and not from the
  // desktop's own checks, and that the request was not repeated.
  EXPECT_EQ(post(opened, kEncounters, kEncountersPhone).size(), 1u);
  // With an empty reason the code stands in for it: " BUSY_AT_SHOP " is trimmed and appears as
  // both reason and reason_code.
  sim.setScenario({{"rules", Json::array({{{"method", "POST"}, {"path", kEncountersPhone}, {"status", 409},
                                           {"json", {{"ok", false}, {"reason", ""}, {"reason_code", " BUSY_AT_SHOP "}}}}})}});
  const Case padded = {"a padded code", R"({"action":"withdraw_shared_material","material_id":"mat-103"})", 200,
                       {{"ok", false}, {"reason", "BUSY_AT_SHOP"}, {"reason_code", "BUSY_AT_SHOP"}}};
  EXPECT_EQ(post(padded, kEncounters, kEncountersPhone).size(), 1u);
  // This answer has data but no ok, so it could pass for a view. The 409 must still count as a
  // failure, and with neither reason nor code to show, the reply falls back to a fixed sentence.
  sim.setScenario({{"rules", Json::array({{{"method", "POST"}, {"path", kEncountersPhone}, {"status", 409},
                                           {"json", {{"data", {{"shared_materials", Json::array()}}}}}}})}});
  const Case noOk = {"a 409 without ok is no success", R"({"action":"withdraw_shared_material","material_id":"mat-103"})",
                     200, refused("操作未完成")};
  EXPECT_EQ(post(noOk, kEncounters, kEncountersPhone).size(), 1u);
}

// The echoes' checks, each with what reached the day service: nothing for a refusal, else exactly
// the rebuilt request (its operation key checked, then left out).
TEST_F(TracesRoutesTest, EmergentEchoesChecksAndRebuiltRequests) {
  const std::regex key(R"(^desk-echo-\d{13}-[0-9a-f]{20}$)");
  const std::string phrase25(25, 'p');
  const std::string ref97(97, 'r');
  // The fragment has no braces, so each case can wrap it and append its own fields. Its phrase and
  // meaning are padded, and the object below is the trimmed form that the accepted proposals
  // share.
  const std::string propose = R"("action":"propose_shared_idiom","phrase":" 檐下 ","meaning_cn":" 歇一会儿 ","origin_summary_cn":"避雨那次")";
  const Json proposed = {{"action", "propose_shared_idiom"}, {"phrase", "檐下"}, {"meaning_cn", "歇一会儿"},
                         {"origin_summary_cn", "避雨那次"}};
  // Where a body has two faults, the expected reason fixes which check runs first: required
  // fields, then origin_ref, then the fingerprint. For the two optional fields null means absent
  // and is left out of the request, while a blank text is refused.
  const struct {
    Case c;
    Json sent{};  // null: nothing reaches the day service
  } cases[] = {
      {{"a padded, capitalised favorability", R"({"action":"confirm_shared_idiom","idiom_id":"idiom-002"," Favorability ":1})",
        400, coded("INVALID_FIELDS")}},
      {{"the companion's own ritual", R"({"action":"curate_personal_ritual","ritual_id":"rit-001"})", 403,
        coded("SUBJECT_ONLY_ACTION")}},
      {{"a capitalised action", R"({"action":"Confirm_Shared_Idiom","idiom_id":"idiom-002"})", 403,
        refused("FORBIDDEN_PARTNER_ACTION")}},
      {{"a 25-character phrase", R"({"action":"propose_shared_idiom","phrase":")" + phrase25 + R"(","meaning_cn":"m","origin_summary_cn":"o"})",
        400, refused("MISSING_REQUIRED_FIELDS")}},
      {{"a blank meaning before a bad origin_ref",
        R"({"action":"propose_shared_idiom","phrase":"p","meaning_cn":"   ","origin_summary_cn":"o","origin_ref":""})", 400,
        refused("MISSING_REQUIRED_FIELDS")}},
      {{"a numeric idiom id", R"({"action":"confirm_shared_idiom","idiom_id":2})", 400, refused("MISSING_REQUIRED_FIELDS")}},
      {{"a blank origin_ref", "{" + propose + R"(,"origin_ref":"  "})", 400, refused("INVALID_ORIGIN_REF")}},
      {{"a 97-character origin_ref", "{" + propose + R"(,"origin_ref":")" + ref97 + "\"}", 400, refused("INVALID_ORIGIN_REF")}},
      {{"a bad origin_ref before a bad fingerprint", "{" + propose + R"(,"origin_ref":7,"intent_fingerprint":""})", 400,
        refused("INVALID_ORIGIN_REF")}},
      {{"a blank fingerprint", R"({"action":"confirm_shared_idiom","idiom_id":"idiom-002","intent_fingerprint":" "})", 400,
        refused("INVALID_INTENT_FINGERPRINT")}},
      {{"a 97-character fingerprint",
        R"({"action":"partner_add_divergent_notice","target_ref":"t","target_title_cn":"标题","notice_cn":"细节","intent_fingerprint":")" +
            ref97 + "\"}",
        400, refused("INVALID_INTENT_FINGERPRINT")}},
      {{"a proposal with a null origin_ref and whatever else the page sent",
        "{" + propose + R"(,"origin_ref":null,"status":"confirmed","note":"x"})", 200},
       proposed},
      {{"a proposal with origin_ref and fingerprint", "{" + propose + R"(,"origin_ref":" ep-rain ","intent_fingerprint":" f1 "})",
        200},
       [&proposed] {
         // Works on a copy, so the shared object stays as the other case needs it.
         Json sent = proposed;
         sent["origin_ref"] = "ep-rain";
         sent["intent_fingerprint"] = "f1";
         return sent;
       }()},
      {{"a confirmation", R"({"action":" confirm_shared_idiom ","idiom_id":" idiom-002 ","intent_fingerprint":null})", 200},
       {{"action", "confirm_shared_idiom"}, {"idiom_id", "idiom-002"}}},
      {{"a notice", R"({"action":"partner_add_divergent_notice","target_ref":" obj-old-desk ","target_title_cn":" 桌角 ",)"
                    R"("notice_cn":" 像月牙 ","subject_notice_cn":"代她写的"})",
        200},
       {{"action", "partner_add_divergent_notice"}, {"target_ref", "obj-old-desk"}, {"target_title_cn", "桌角"},
        {"notice_cn", "像月牙"}}},
  };
  for (const auto& [c, expected] : cases) {
    const std::vector<Json> sent = post(c, kEchoes, kEchoesPhone);
    if (expected.is_null()) {
      EXPECT_TRUE(sent.empty()) << c.name;
      // A refusal has no body to look at, so the loop must move on before sent[0] is read.
      continue;
    }
    // A failure here ends the whole test, not just this case, so the cases after it do not run.
    ASSERT_EQ(sent.size(), 1u) << c.name;
    Json body = sent[0];
    EXPECT_TRUE(std::regex_match(body.value("operation_key", ""), key)) << c.name << ": " << body;
    body.erase("operation_key");
    EXPECT_EQ(body, expected) << c.name;
  }
}

// The view of the stand-in's echoes, what the three actions changed in it, and the day service's
// answers that are no success.
TEST_F(TracesRoutesTest, EmergentEchoes) {
  const Json view = get(kEchoes);
  EXPECT_EQ(view["ok"], true);
  const Json& data = view["emergent_echoes"];
  EXPECT_EQ(view["data"], data);
  const std::string shown = data.dump();
  for (const char* gone : {"idiom-003", "idiom-004", "notice-003", "re-002", "q-002", "q-003", "sp-002", "craft-002",
                           "rit-002", "someday_maybe", "dir-e2", "th-002", "th-003", "score", "intimacy", "favorability",
                           "affinity", "hidden_", "private_count", "inner_draft_cn", "shared_tip_only"}) {
    EXPECT_EQ(shown.find(gone), std::string::npos) << gone;
  }
  ASSERT_EQ(data["shared_idioms"].size(), 2u);
  EXPECT_EQ(data["shared_idioms"][1]["status"], "proposed");
  // The expected text has 24 characters, punctuation included, and ends in mid-sentence. The
  // comparison is exact, so one character more or less fails.
  EXPECT_EQ(data["memory_reinterpretations"][0]["exact_page_ref"], "《潮汐诗集》第十七页，第二首的第三行附近，页边有");
  EXPECT_EQ(data["memory_reinterpretations"][0]["hypothesis_status"], "revised_by_observation");
  // The list is compared whole: a second ritual, an extra field, or a missing zero or false value
  // would each fail.
  EXPECT_EQ(data["personal_rituals"], Json::array({{{"ritual_id", "rit-001"}, {"title_cn", "傍晚关窗前看一眼海"},
                                                    {"context_scope_cn", "天晴的傍晚"}, {"origin_trace_cn", "搬来第一周的习惯"},
                                                    {"variant_note_cn", "下雨天改成听一会儿雨"}, {"status", "reused_variant"},
                                                    {"omission_debt", 0}, {"auto_declared_by_count", false}}}));
  EXPECT_EQ(data["lingering_threads"].size(), 1u);
  EXPECT_EQ(data["bond"], (Json{{"trend", {{"history", Json::object()}, {"note_cn", "慢慢来"}}}}));

  const auto accepted = [this](const char* body) {
    // post() reports a wrong status or envelope by itself; the returned bool only says that
    // exactly one request reached the day service.
    return post({"an action", body, 200}, kEchoes, kEchoesPhone).size() == 1;
  };
  EXPECT_TRUE(accepted(R"({"action":"confirm_shared_idiom","idiom_id":"idiom-002"})"));
  EXPECT_TRUE(accepted(R"({"action":"propose_shared_idiom","phrase":"雾天慢行","meaning_cn":"不急","origin_summary_cn":"渡船停航那天"})"));
  EXPECT_TRUE(accepted(R"({"action":"partner_add_divergent_notice","target_ref":"obj-bell","target_title_cn":"铜铃","notice_cn":"声音偏低"})"));
  const Json after = get(kEchoes)["data"];
  // Two idioms plus the new proposal make three. The proposal goes to the front, so the idiom that
  // was proposed at index 1 is now at index 2, where its confirmation shows.
  ASSERT_EQ(after["shared_idioms"].size(), 3u);
  EXPECT_EQ(after["shared_idioms"][0]["phrase"], "雾天慢行");
  EXPECT_EQ(after["shared_idioms"][0]["status"], "proposed");
  EXPECT_EQ(after["shared_idioms"][2]["status"], "confirmed");
  EXPECT_EQ(after["divergent_notices"][0]["partner_notice_cn"], "声音偏低");

  // Confirmed already: the day service's 409 with its reason.
  const Case twice = {"a second confirmation", R"({"action":"confirm_shared_idiom","idiom_id":"idiom-002"})", 200,
                      {{"ok", false}, {"reason", "这个说法已经一起认可过了"}, {"reason_code", "IDIOM_ALREADY_CONFIRMED"}}};
  EXPECT_EQ(post(twice, kEchoes, kEchoesPhone).size(), 1u);
  const auto answerPost = [this](int status, const Json& json) {
    sim.setScenario({{"rules", Json::array({{{"method", "POST"}, {"path", kEchoesPhone}, {"status", status}, {"json", json}}})}});
  };
  answerPost(409, {{"data", {{"shared_idioms", Json::array()}}}});
  const Case noOk = {"a 409 without ok is no success", R"({"action":"confirm_shared_idiom","idiom_id":"idiom-001"})", 200,
                     refused("操作未完成")};
  EXPECT_EQ(post(noOk, kEchoes, kEchoesPhone).size(), 1u);
  // Although the day service does answer, a 404 with this code, padded and in mixed case, is
  // reported as the module being unavailable, in the same form as a closed port.
  answerPost(404, {{"ok", false}, {"reason_code", " Route_Not_Found "}});
  const Case missing = {"no such route upstream", R"({"action":"confirm_shared_idiom","idiom_id":"idiom-001"})", 200,
                        {{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", "默契说法与同看拾遗模块暂未连接"}}};
  EXPECT_EQ(post(missing, kEchoes, kEchoesPhone).size(), 1u);
}

TEST_F(TracesRoutesTest, AClosedPortAnswersUnavailable) {
  // The desktop server keeps running with the port of a service that no longer listens. The bodies
  // below must be valid ones, since a faulty body would get a 400 from the desktop's own checks
  // and not show the lost connection.
  sim.stop();
  const struct {
    const char* route;
    const char* body;
    const char* sentence;
  } cases[] = {
      {kBody, R"({"action":"offer_ordinary_care","care_kind":"quiet_space"})", "日常身体照应模块暂未连接"},
      {kEncounters, R"({"action":"withdraw_shared_material","material_id":"m"})", "三次遇见与随手材料模块暂未连接"},
      {kEchoes, R"({"action":"confirm_shared_idiom","idiom_id":"idiom-001"})", "默契说法与同看拾遗模块暂未连接"},
  };
  for (const auto& c : cases) {
    // Reading and posting must give the same object, with a sentence that depends on the route.
    const Json unavailable = {{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", c.sentence}};
    EXPECT_EQ(get(c.route), unavailable) << c.route;
    const RawResponse r = srv.request("POST", c.route, {{"Content-Type", "application/json"}}, c.body);
    EXPECT_EQ(r.status, 200) << c.route;
    EXPECT_EQ(parsed(r.body), unavailable) << c.route;
  }
}

}  // namespace
}  // namespace velkin
