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

Json parsed(const std::string& text) { return Json::parse(text, nullptr, false); }

Json refused(const char* reason) { return {{"ok", false}, {"reason", reason}}; }
Json coded(const char* code) { return {{"ok", false}, {"error", code}, {"reason", code}}; }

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
    const std::size_t before = sim.journal(phonePath).size();
    const RawResponse r = srv.request("POST", route, {{"Content-Type", "application/json"}}, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    const Json reply = parsed(r.body);
    if (!c.reply.is_null()) {
      EXPECT_EQ(reply, c.reply) << c.name;
    } else {
      EXPECT_EQ(reply.value("ok", false), true) << c.name << ": " << r.body;
      EXPECT_EQ(reply.value("view", ""), "partner_default") << c.name;
    }
    std::vector<Json> bodies;
    const std::vector<Json> journal = sim.journal(phonePath);
    for (std::size_t i = before; i < journal.size(); ++i) bodies.push_back(parsed(journal[i]["body"].get<std::string>()));
    return bodies;
  }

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
  for (int i = 0; i < 101; ++i) longNote += "暖";
  const std::string over(70000, ' ');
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
  for (const char* gone : {"menstrual_cycle", "packs", "hidden_", "private_note", "current_feeling_cn", "care-002",
                           "care-003", "dir-3", "operation_key", "body_state"}) {
    EXPECT_EQ(shown.find(gone), std::string::npos) << gone;
  }
  EXPECT_EQ(data["shared_care_hint"]["hint_cn"], "午后窗边有点凉，想捧点热乎的");
  EXPECT_EQ(data["recent_partner_care"].size(), 2u);
  EXPECT_EQ(data["day_directions"][0]["status"], "in_progress");
  EXPECT_FALSE(data["day_directions"][1].contains("status")) << "an unknown status is left out";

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

  const Case drop = {"a drop with its pages as text",
                     R"({"action":"drop_shared_material","title_cn":" 渡船时刻表 ","excerpt_cn":" 雾天推迟 ",)"
                     R"("topic_tag":null,"page_count":"12","note":"dropped"})",
                     200};
  const std::vector<Json> dropped = post(drop, kEncounters, kEncountersPhone);
  ASSERT_EQ(dropped.size(), 1u);
  Json sent = dropped[0];
  EXPECT_TRUE(std::regex_match(sent.value("operation_key", ""), std::regex(R"(^desk-v08enc-\d{13}-[0-9a-f]{20}$)")));
  sent.erase("operation_key");
  EXPECT_EQ(sent, (Json{{"action", "drop_shared_material"}, {"title_cn", "渡船时刻表"}, {"excerpt_cn", "雾天推迟"},
                        {"page_count", 12}}));

  const Json materials = get(kEncounters)["data"]["shared_materials"];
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
  EXPECT_EQ(post(opened, kEncounters, kEncountersPhone).size(), 1u);
  sim.setScenario({{"rules", Json::array({{{"method", "POST"}, {"path", kEncountersPhone}, {"status", 409},
                                           {"json", {{"ok", false}, {"reason", ""}, {"reason_code", " BUSY_AT_SHOP "}}}}})}});
  const Case padded = {"a padded code", R"({"action":"withdraw_shared_material","material_id":"mat-103"})", 200,
                       {{"ok", false}, {"reason", "BUSY_AT_SHOP"}, {"reason_code", "BUSY_AT_SHOP"}}};
  EXPECT_EQ(post(padded, kEncounters, kEncountersPhone).size(), 1u);
  sim.setScenario({{"rules", Json::array({{{"method", "POST"}, {"path", kEncountersPhone}, {"status", 409},
                                           {"json", {{"data", {{"shared_materials", Json::array()}}}}}}})}});
  const Case noOk = {"a 409 without ok is no success", R"({"action":"withdraw_shared_material","material_id":"mat-103"})",
                     200, refused("操作未完成")};
  EXPECT_EQ(post(noOk, kEncounters, kEncountersPhone).size(), 1u);
}

TEST_F(TracesRoutesTest, AClosedPortAnswersUnavailable) {
  sim.stop();
  const struct {
    const char* route;
    const char* body;
    const char* sentence;
  } cases[] = {
      {kBody, R"({"action":"offer_ordinary_care","care_kind":"quiet_space"})", "日常身体照应模块暂未连接"},
      {kEncounters, R"({"action":"withdraw_shared_material","material_id":"m"})", "三次遇见与随手材料模块暂未连接"},
  };
  for (const auto& c : cases) {
    const Json unavailable = {{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", c.sentence}};
    EXPECT_EQ(get(c.route), unavailable) << c.route;
    const RawResponse r = srv.request("POST", c.route, {{"Content-Type", "application/json"}}, c.body);
    EXPECT_EQ(r.status, 200) << c.route;
    EXPECT_EQ(parsed(r.body), unavailable) << c.route;
  }
}

}  // namespace
}  // namespace velkin
