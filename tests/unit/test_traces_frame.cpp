// The v0.8 frame without a server: the three forbidden lists, the checks and rebuilt requests of
// the body and encounters routes, and the one POST result writer.
#include "features/traces/composable_body_route.h"
#include "features/traces/encounters_route.h"
#include "features/traces/v08_forbidden_fields.h"
#include "features/traces/v08_frame.h"
#include "living/kit/partner_field_checks.h"
#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

Json parsed(const std::string& text) { return Json::parse(text); }

TEST(TracesFrame, TheThreeForbiddenListsTrimAndFoldTopLevelKeys) {
  using Test = std::string (*)(const Json&);
  // The three checks share one signature and return a text that is empty when no forbidden key was
  // found, which is why the loop below tests only for emptiness.
  const Test body = v08ComposableBodyHasForbiddenField;
  const Test echoes = v08EmergentHasForbiddenField;
  const Test shared = v08HasForbiddenPartnerField;
  // The lists differ on purpose for the same key: visibility is refused only by the shared list,
  // affection_score only by the body list. "\tBy" is JSON for a leading tab, so trimming covers
  // more than spaces. The row with "note" puts forbidden names one level down and expects all
  // three checks to pass it.
  const struct {
    const char* request;
    bool inBody, inEchoes, inShared;
  } cases[] = {
      {R"({"Affection_Score ":1})", true, false, false},
      {R"({" Visibility":"shared"})", false, false, true},
      {R"({"FAVORABILITY":0})", true, true, false},
      {R"({"\tBy":"self"})", true, true, true},
      {R"({"capability_token":"t"})", false, false, true},
      {R"({"has_subject_capability":true})", true, true, false},
      {R"({"actor":"partner"})", false, false, true},
      {R"({"note":{"uid":1,"visibility":"private","affection_score":9}})", false, false, false},
      {R"({"action":"offer_ordinary_care","care_kind":"warm_pad"})", false, false, false},
  };
  for (const auto& c : cases) {
    const Json request = parsed(c.request);
    EXPECT_EQ(!body(request).empty(), c.inBody) << c.request;
    EXPECT_EQ(!echoes(request).empty(), c.inEchoes) << c.request;
    EXPECT_EQ(!shared(request).empty(), c.inShared) << c.request;
  }
  // The sizes are pinned because the rows above try only some of the names; adding or removing a
  // field has to be matched here.
  EXPECT_EQ(v08ComposableBodyForbiddenFields.size(), 13u);
  EXPECT_EQ(v08EmergentForbiddenFields.size(), 12u);
}

// What rebuildV08Request gives: the refusal's status and reply, or the rebuilt request with its
// operation key checked against the prefix and then left out.
struct RebuildCase {
  const char* name;
  std::string body;
  int status;  // 0: rebuilt
  Json expected;
};

void expectRebuilds(const V08Route& route, std::string_view prefix, const std::vector<RebuildCase>& cases) {
  // The prefix becomes part of the pattern as it stands. Hyphens are literal there, but a prefix
  // with a dot or bracket would be read as regex syntax. A matching key is
  // desk-body-1700000000000-0123456789abcdef0123: thirteen digits, then twenty lowercase hex
  // digits.
  const std::regex key("^" + std::string(prefix) + R"(-\d{13}-[0-9a-f]{20}$)");
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = rebuildV08Request(route, parsed(c.body));
    if (c.status != 0) {
      // The ASSERT comes before std::get, which throws when the variant holds the other
      // alternative. A failed ASSERT returns from this helper, so the remaining cases of the table
      // are not run; the trace names the one that stopped it.
      ASSERT_TRUE(std::holds_alternative<PartnerRefusal>(outcome));
      EXPECT_EQ(std::get<PartnerRefusal>(outcome).status, c.status);
      EXPECT_EQ(std::get<PartnerRefusal>(outcome).reply(), c.expected);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<V08Rebuilt>(outcome));
    Json request = std::get<V08Rebuilt>(outcome).request;
    // Presence is asserted first because operator[] on a non-const Json inserts a null for an
    // absent key, and reading that null as a string would throw.
    ASSERT_TRUE(request.contains("operation_key"));
    EXPECT_TRUE(std::regex_match(request["operation_key"].get<std::string>(), key)) << request["operation_key"];
    // The key is checked by shape only and then removed, so that the rest can be compared exactly
    // with a fixed document.
    request.erase("operation_key");
    EXPECT_EQ(request, c.expected);
  }
}

// Refusals come in two shapes: this one carries only a reason, while coded() repeats the code as
// both error and reason. The tables below pin which shape each failure uses.
Json refused(const char* reason) { return {{"ok", false}, {"reason", reason}}; }
Json coded(const char* code) { return {{"ok", false}, {"error", code}, {"reason", code}}; }

TEST(TracesFrame, BodyRouteChecksAndRebuilds) {
  // The character takes three bytes in UTF-8, so the note is 303 bytes long while its case counts
  // it as 101 characters.
  std::string longNote;
  for (int i = 0; i < 101; ++i) longNote += "字";
  // The rows fix the order of the checks: forbidden fields first, then whether there is an action,
  // then whether it is allowed, then its own fields. So "nope" with affection_score answers
  // INVALID_FIELDS, not FORBIDDEN_PARTNER_ACTION. The action is trimmed but keeps its case,
  // whereas care_kind is also lowercased. An absent kind is MISSING_REQUIRED_FIELDS, but a null
  // one is INVALID_CARE_KIND. Fields the action does not know, such as extra, are not copied.
  expectRebuilds(composableBodyRoute(), "desk-body", {
      {"a padded action, kind in capitals, blank note",
       R"({"action":" offer_ordinary_care ","care_kind":" WARM_DRINK ","note_cn":"   ","extra":1})", 0,
       {{"action", "offer_ordinary_care"}, {"care_kind", "warm_drink"}}},
      {"a note, trimmed", R"({"action":"offer_ordinary_care","care_kind":"quiet_space","note_cn":" 早点睡 "})", 0,
       {{"action", "offer_ordinary_care"}, {"care_kind", "quiet_space"}, {"note_cn", "早点睡"}}},
      {"the body list lets visibility through",
       R"({"action":"offer_ordinary_care","care_kind":"warm_pad","visibility":"private"})", 0,
       {{"action", "offer_ordinary_care"}, {"care_kind", "warm_pad"}}},
      {"a numeric action", R"({"action":7,"care_kind":"warm_pad"})", 400, coded("MISSING_ACTION")},
      {"a blank action", R"({"action":"  "})", 400, coded("MISSING_ACTION")},
      {"no action", R"({"care_kind":"warm_pad"})", 400, coded("MISSING_ACTION")},
      {"affection_score before the action is looked at", R"({"action":"nope","affection_score":3})", 400,
       coded("INVALID_FIELDS")},
      {"a capitalised action", R"({"action":"Offer_ordinary_care","care_kind":"warm_pad"})", 403,
       refused("FORBIDDEN_PARTNER_ACTION")},
      {"no kind", R"({"action":"offer_ordinary_care"})", 400, refused("MISSING_REQUIRED_FIELDS")},
      {"a null kind", R"({"action":"offer_ordinary_care","care_kind":null})", 400, refused("INVALID_CARE_KIND")},
      {"an unknown kind", R"({"action":"offer_ordinary_care","care_kind":"hot_bath"})", 400,
       refused("INVALID_CARE_KIND")},
      {"a numeric kind", R"({"action":"offer_ordinary_care","care_kind":1})", 400, refused("INVALID_CARE_KIND")},
      {"a 101-character note", R"({"action":"offer_ordinary_care","care_kind":"warm_pad","note_cn":")" + longNote + "\"}",
       400, refused("INVALID_NOTE")},
      {"a numeric note", R"({"action":"offer_ordinary_care","care_kind":"warm_pad","note_cn":5})", 400,
       refused("INVALID_NOTE")},
  });
}

TEST(TracesFrame, EncountersRouteChecksAndRebuilds) {
  // Both strings sit exactly on the longest accepted length; the refused rows append one more
  // character to reach 81 and 97.
  const std::string title80(80, 't');
  const std::string id96(96, 'm');
  // Optional fields may be absent or null, but a blank topic is refused, unlike the blank note of
  // the body route, which is just left out. A page count given as the text "12" is rebuilt as the
  // number 12, while 12.5, 0 and 100 are refused. A title that is too long gets the same
  // MISSING_REQUIRED_FIELDS as an absent excerpt. The withdrawal id is measured after trimming:
  // with its padding it has 98 characters, yet it passes as 96.
  expectRebuilds(encountersRoute(), "desk-v08enc", {
      {"a drop with a text page count",
       R"({"action":"drop_shared_material","title_cn":" 潮汐表 ","excerpt_cn":" 退潮时 ","topic_tag":" 海边 ","page_count":"12"})",
       0,
       {{"action", "drop_shared_material"}, {"title_cn", "潮汐表"}, {"excerpt_cn", "退潮时"}, {"topic_tag", "海边"},
        {"page_count", 12}}},
      {"a drop with null topic and pages and an 80-character title",
       R"({"action":"drop_shared_material","title_cn":")" + title80 + R"(","excerpt_cn":"e","topic_tag":null,"page_count":null})",
       0, {{"action", "drop_shared_material"}, {"title_cn", title80}, {"excerpt_cn", "e"}}},
      {"a withdrawal", R"({"action":"withdraw_shared_material","material_id":" )" + id96 + R"( "})", 0,
       {{"action", "withdraw_shared_material"}, {"material_id", id96}}},
      {"visibility, padded and capitalised, on an unknown action", R"({"action":"sneak"," Visibility":"shared"})",
       400, coded("INVALID_FIELDS")},
      {"actor on a drop", R"({"action":"drop_shared_material","actor":"partner"})", 400, coded("INVALID_FIELDS")},
      {"an unknown action", R"({"action":"open_shared_material"})", 403, refused("FORBIDDEN_PARTNER_ACTION")},
      {"an 81-character title", R"({"action":"drop_shared_material","title_cn":")" + title80 + R"(x","excerpt_cn":"e"})",
       400, refused("MISSING_REQUIRED_FIELDS")},
      {"no excerpt", R"({"action":"drop_shared_material","title_cn":"t"})", 400, refused("MISSING_REQUIRED_FIELDS")},
      {"a blank topic", R"({"action":"drop_shared_material","title_cn":"t","excerpt_cn":"e","topic_tag":" "})", 400,
       refused("INVALID_TOPIC_TAG")},
      {"an 81-character topic",
       R"({"action":"drop_shared_material","title_cn":"t","excerpt_cn":"e","topic_tag":")" + std::string(81, 'x') + "\"}",
       400, refused("INVALID_TOPIC_TAG")},
      {"12.5 pages", R"({"action":"drop_shared_material","title_cn":"t","excerpt_cn":"e","page_count":12.5})", 400,
       refused("INVALID_PAGE_COUNT")},
      {"0 pages", R"({"action":"drop_shared_material","title_cn":"t","excerpt_cn":"e","page_count":0})", 400,
       refused("INVALID_PAGE_COUNT")},
      {"100 pages", R"({"action":"drop_shared_material","title_cn":"t","excerpt_cn":"e","page_count":100})", 400,
       refused("INVALID_PAGE_COUNT")},
      {"a withdrawal without an id", R"({"action":"withdraw_shared_material"})", 400,
       refused("MISSING_REQUIRED_FIELDS")},
      {"a 97-character id", R"({"action":"withdraw_shared_material","material_id":")" + id96 + "m\"}", 400,
       refused("MISSING_REQUIRED_FIELDS")},
  });
}

TEST(TracesFrame, SubjectOnlyActionsAnswerWithTheirOwnCode) {
  // The route is built by hand so that the subject-only lookup and an action without a key prefix
  // can be tried apart from the two real routes.
  const V08Route route{.forbiddenField = v08EmergentHasForbiddenField,
                       .actions = {{.name = "confirm_shared_idiom"}},
                       .subjectOnly = {{"curate_personal_ritual", "SUBJECT_ONLY_ACTION"}}};
  const auto outcome = rebuildV08Request(route, parsed(R"({"action":"curate_personal_ritual","ritual_id":"r"})"));
  ASSERT_TRUE(std::holds_alternative<PartnerRefusal>(outcome));
  EXPECT_EQ(std::get<PartnerRefusal>(outcome).status, 403);
  // A subject-only action answers 403 like an unknown one, but in the coded shape with the code
  // from the route's own table, not with FORBIDDEN_PARTNER_ACTION.
  EXPECT_EQ(std::get<PartnerRefusal>(outcome).reply(), coded("SUBJECT_ONLY_ACTION"));
  const auto plain = rebuildV08Request(route, parsed(R"({"action":"confirm_shared_idiom"})"));
  ASSERT_TRUE(std::holds_alternative<V08Rebuilt>(plain));
  // The extra parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ(std::get<V08Rebuilt>(plain).request, (Json{{"action", "confirm_shared_idiom"}}))
      << "an action without a key prefix sends no operation key";
}

// The POST writer: (error, status, document) -> reply, always HTTP 200.
TEST(TracesFrame, ThePostResultWriterNeverShowsARefusalAsSuccess) {
  const Json unavailable = {{"ok", false}, {"unavailable", true}, {"supported", false},
                            {"reason", "三次遇见与随手材料模块暂未连接"}};
  // The input holds one withdrawn material, one unopened one and an operation key. Only the
  // unopened material may reach the reply.
  const Json data = {{"shared_materials", Json::array({{{"material_id", "m1"}, {"status", "WITHDRAWN"}},
                                                       {{"material_id", "m2"}, {"status", "RECEIVED_UNOPENED"}}})},
                     {"operation_key", "k"}};
  const Json stampedData = {{"shared_materials", Json::array({{{"material_id", "m2"}, {"status", "RECEIVED_UNOPENED"}}})},
                            {"view", "partner_default"}, {"private_text_included", false}};
  // A successful reply carries the same scrubbed document twice, under data and under
  // v03_encounters. A null status means the member must be absent, not present with a null value.
  const auto envelope = [&stampedData](const char* status) {
    Json e = {{"ok", true}, {"unavailable", false}, {"supported", true}, {"view", "partner_default"},
              {"data", stampedData}, {"v03_encounters", stampedData}};
    if (status) e["status"] = status;
    return e;
  };
  // The rows separate "not reachable" from "refused". A transport error, no document, a 502, or a
  // 404 that has no code or says route_not_found gives the unavailable reply. A 404 with a code of
  // its own, a 409 or 422, and ok false at 200 are refusals. The HTTP status outweighs the
  // document's ok: true at 422, and at 409 an absent ok does not count as success, though at 200
  // it does. The reason is the trimmed text, else the code, else a fixed sentence.
  const struct {
    const char* name;
    std::optional<std::string> error;
    int status;
    std::optional<Json> doc;
    Json reply;
  } cases[] = {
      {"a transport failure", "connection refused", 0, std::nullopt, unavailable},
      {"no document", std::nullopt, 200, std::nullopt, unavailable},
      {"a 502 with ok true", std::nullopt, 502, Json{{"ok", true}}, unavailable},
      {"a 404 without a code", std::nullopt, 404, Json{{"ok", false}}, unavailable},
      {"a 404 route_not_found, padded", std::nullopt, 404, Json{{"reason_code", " route_not_found "}}, unavailable},
      {"a 404 with its own code", std::nullopt, 404, Json{{"ok", false}, {"reason_code", "MATERIAL_NOT_FOUND"}},
       {{"ok", false}, {"reason", "MATERIAL_NOT_FOUND"}, {"reason_code", "MATERIAL_NOT_FOUND"}}},
      {"a 409 with a padded code and an empty reason", std::nullopt, 409,
       Json{{"ok", false}, {"reason", ""}, {"reason_code", " MATERIAL_ALREADY_OPENED "}},
       {{"ok", false}, {"reason", "MATERIAL_ALREADY_OPENED"}, {"reason_code", "MATERIAL_ALREADY_OPENED"}}},
      {"a 409 without ok is a refusal, not a success", std::nullopt, 409, Json{{"data", data}},
       {{"ok", false}, {"reason", "操作未完成"}}},
      {"a 422 with ok true is a refusal too", std::nullopt, 422, Json{{"ok", true}, {"reason", " 还没准备好 "}},
       {{"ok", false}, {"reason", "还没准备好"}}},
      {"ok false at 200, reason kept over the code", std::nullopt, 200,
       Json{{"ok", false}, {"reason", " 她正在忙 "}, {"reason_code", "BUSY"}, {"raw_note", "x"}},
       {{"ok", false}, {"reason", "她正在忙"}, {"reason_code", "BUSY"}}},
      {"ok true: the envelope, scrubbed", std::nullopt, 200, Json{{"ok", true}, {"status", " dropped "}, {"data", data}},
       envelope("dropped")},
      {"ok missing at 200: the envelope", std::nullopt, 200, Json{{"data", data}}, envelope(nullptr)},
  };
  for (const auto& c : cases) {
    FakeReplyWriter w;
    // The reply takes document, status and error in that order, which is not the order of the
    // table's columns.
    PhoneReply upstream{c.doc, c.status, c.error};
    v08V03EncountersWriteResult(w, upstream);
    EXPECT_EQ(w.status, 200) << c.name;
    // The body is parsed before comparing, so member order and spacing are free, but an extra
    // member such as raw_note in a refusal would fail.
    EXPECT_EQ(Json::parse(w.body), c.reply) << c.name;
  }

  // The body route's writer is tried once, with a transport error, to show that its unavailable
  // reply carries a reason text of its own, different from the encounters one.
  FakeReplyWriter body;
  v08ComposableBodyWriteResult(body, PhoneReply{std::nullopt, 0, std::string("refused")});
  EXPECT_EQ(Json::parse(body.body)["reason"], "日常身体照应模块暂未连接");
}

}  // namespace
}  // namespace velkin
