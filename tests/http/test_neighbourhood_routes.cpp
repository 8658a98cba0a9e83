// The town ecology, embodied social and clock routes over HTTP against the stand-in day service:
// how each reads and fails, what the partner sees of the lived-in town, the day service's answers
// to a write (its refusals, the older request forms), and the desktop's quiet hours that the
// outbound quota keeps in step. Each case is a scenario, a request, the reply and the journal.
#include "conversation/profile/proactive_config.h"
#include "http/partner_route_test.h"
#include "support/raw_http.h"
#include "support/v03_private_names.h"

#include <filesystem>
#include <set>
#include <thread>

namespace velkin {
namespace {

constexpr const char* kEcologyRoute = "/api/v07/v03-ecology";
constexpr const char* kEmbodiedRoute = "/api/v07/v03-embodied-social";
constexpr const char* kClockRoute = "/api/v07/v03-clock";
constexpr const char* kEcology = "/api/phone/v03/ecology";
constexpr const char* kEmbodied = "/api/phone/v03/embodied-social";
constexpr const char* kClock = "/api/phone/v03/clock";

const Json kLivedIn = {{"v03_town", true}};

// What the page may never see beyond the lists every view keeps out: the members the ecology
// view drops from letters and gifts, and the habits' drafts.
std::set<std::string> withNames(std::set<std::string> names, std::initializer_list<const char*> more) {
  names.insert(more.begin(), more.end());
  return names;
}
const std::set<std::string> kEcologyPrivate =
    withNames(kV03EcologyPrivateNames, {"private_draft", "private_reason", "private_deliberation", "internal_score"});
const std::set<std::string> kEmbodiedPrivate = withNames(kV03EmbodiedPrivateNames, {"drafts"});

Json refusal(const char* reason) { return {{"ok", false}, {"reason", reason}}; }

// A scenario of one rule for the path, used `times` times (0: always).
Json answer(const char* method, const char* path, int status, Json json, int times = 0) {
  Json rule = phoneRule(method, path, status, std::move(json));
  if (times > 0) rule["times"] = times;
  return rule;
}

class NeighbourhoodRoutes : public PartnerRouteTest {
 protected:
  ProactiveConfig quietHours() { return loadProactiveConfig(srv.appDir()); }
};

struct Family {
  const char* route;
  const char* phonePath;
  const char* member;
  const char* unavailable;
};
constexpr Family kFamilies[] = {
    {kEcologyRoute, kEcology, "ecology", "V03_ECOLOGY_UNAVAILABLE"},
    {kEmbodiedRoute, kEmbodied, "embodied_social", "V03_EMBODIED_SOCIAL_UNAVAILABLE"},
    {kClockRoute, kClock, "clock", "V03_CLOCK_UNAVAILABLE"},
};

TEST_F(NeighbourhoodRoutes, ReadingFailsAsTheFrameSays) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.route);
    const auto failure = [&f](const std::string& code) {
      return Json{{"ok", true}, {"supported", false}, {"reason_code", code}, {f.member, nullptr}};
    };
    const auto only = [&f](int status, Json json) { return phoneScenario({answer("GET", f.phonePath, status, json)}); };
    const std::string tooDeep = std::string(200, '[') + std::string(200, ']');
    checkReads(f.route, {
        {"port closed", Json::object(), true, failure(f.unavailable)},
        {"404 with ok true", only(404, {{"ok", true}, {"data", Json::object()}}), false, failure(f.unavailable)},
        {"not JSON", {{"rules", {phoneTextRule("GET", f.phonePath, 200, "<html>")}}}, false, failure(f.unavailable)},
        {"nested past the limit", {{"rules", {phoneTextRule("GET", f.phonePath, 200, tooDeep.c_str())}}}, false,
         failure(f.unavailable)},
        {"ok false with its code", only(200, {{"ok", false}, {"reason_code", "CLOCK_NOT_READY"}}), false,
         failure("CLOCK_NOT_READY")},
        {"ok false with an empty code", only(200, {{"ok", false}, {"reason_code", ""}}), false, failure(f.unavailable)},
        {"ok as the text true", only(200, {{"ok", "true"}, {"data", Json::object()}}), false, failure(f.unavailable)},
        {"ok true without data", only(200, {{"ok", true}}), false,
         {{"ok", true}, {"supported", true}, {"reason_code", nullptr}, {f.member, nullptr}, {"data", nullptr}}},
        {"data as a list", only(200, {{"ok", true}, {"data", {1}}}), false,
         {{"ok", true}, {"supported", true}, {"reason_code", nullptr}, {f.member, nullptr}, {"data", nullptr}}},
    });
    checkOtherMethodsRefused(f.route);
  }
}

// The stand-in's lived-in documents hold what the partner must not see; none of it comes through,
// and what the strip draws does.
TEST_F(NeighbourhoodRoutes, TheLivedInTownAsThePartnerSeesIt) {
  const Json ecology = viewAndData(kEcologyRoute, "ecology", kLivedIn);
  EXPECT_EQ(v03PrivateNamesIn(ecology, kEcologyPrivate), std::vector<std::string>{});
  EXPECT_EQ(ecology["view"], "partner_default");
  EXPECT_EQ(ecology["illness"]["phase"], "convalescence");
  EXPECT_TRUE(ecology.contains("observed_at"));
  EXPECT_EQ(ecology["illness"]["recovery_supports"].size(), 2u) << "the care kept private is left out";
  const Json& economy = ecology["economy"];
  EXPECT_EQ(economy["mood_delta_forbidden"], true);
  EXPECT_EQ(economy["item_gift_escrow"].size(), 2u) << "the stray text is dropped";
  EXPECT_EQ(economy["item_gift_escrow"][0]["status"], "WITHDRAWN_BY_PARTNER");
  EXPECT_FALSE(economy["partner_stipend_escrow"][1].contains("status"));
  EXPECT_EQ(economy["budget_deliberations"].size(), 2u);
  const Json& bridge = ecology["reality_bridge"];
  EXPECT_EQ(bridge["outbound_gate"]["anti_harassment_enforced"], true);
  EXPECT_EQ(bridge["outbound_gate"]["policy"]["quiet_hours_start"], "23:00");
  ASSERT_EQ(bridge["slow_letters"].size(), 2u) << bridge["slow_letters"].dump();
  EXPECT_EQ(bridge["slow_letters"][0]["title"], "雨夜的信");
  EXPECT_EQ(bridge["slow_letters"][1]["status"], "in_transit");
  EXPECT_EQ(ecology["slow_letters"].size(), 1u);

  const Json embodied = viewAndData(kEmbodiedRoute, "embodied_social", kLivedIn);
  EXPECT_EQ(v03PrivateNamesIn(embodied, kEmbodiedPrivate), std::vector<std::string>{});
  EXPECT_EQ(embodied["kitchen"]["conservation_enforced"], true);
  EXPECT_EQ(embodied["embodied_contact"]["foreground_activity_interrupted"], false);
  EXPECT_EQ(embodied["embodied_contact"]["pending_proposal"]["proposed_by"], "subject");
  EXPECT_EQ(embodied["town_npcs"]["private_diary_isolated"], true);
  const Json& npcs = embodied["npc_ecology"];
  EXPECT_EQ(npcs["privacy_firewall"]["diary_isolated"], true);
  EXPECT_EQ(npcs["npcs"].size(), 3u) << "the neighbour that hides itself is left out";
  EXPECT_TRUE(npcs["active_facts"][0].contains("subject_private_impression")) << "shared";
  EXPECT_FALSE(npcs["active_facts"][1].contains("subject_private_impression"));
  EXPECT_FALSE(npcs["active_facts"][2].contains("subject_private_impression")) << "\"true\" is no boolean";
  EXPECT_EQ(embodied["style_migration"]["visible_count"], 2);
  EXPECT_EQ(embodied["style_migration"]["traces"].size(), 1u);

  const Json clock = viewAndData(kClockRoute, "clock", kLivedIn);
  EXPECT_EQ(v03PrivateNamesIn(clock, kV03ClockPrivateNames), std::vector<std::string>{});
  const Json& pool = clock["accountability_partitions"]["evaporable_pool"];
  EXPECT_EQ(pool["items"], Json::array());
  EXPECT_EQ(pool["capacity"], 5);
  EXPECT_EQ(clock["meaningless_idle"]["active"], true);
  EXPECT_EQ(clock["slow_variables"]["outerwear_drying"].size(), 3u);

  EXPECT_EQ(view(kEcologyRoute, "ecology")["illness"]["phase"], "healthy") << "neutral without the setting";
}

TEST_F(NeighbourhoodRoutes, AcceptedOperationsReachTheDayServiceAndShowInTheNextRead) {
  PartnerExchange got = post(kEcologyRoute, R"({"op":"offer_sick_care","care_kind":"fever_patch","note":" 贴上 "})", kLivedIn);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.reply["ok"], true);
  EXPECT_EQ(got.reply["status"], "CARE_RECEIVED");
  EXPECT_EQ(got.reply["ecology"], got.reply["data"]);
  EXPECT_EQ(got.posts, (std::vector<Json>{{{"action", "offer_sick_care"}, {"care_kind", "fever_patch"}, {"note", "贴上"}}}));
  EXPECT_EQ(viewAndData(kEcologyRoute, "ecology", kLivedIn)["illness"]["recovery_supports"].back()["care_kind"], "fever_patch");

  got = post(kEcologyRoute, R"({"action":"offer_item_gift","item_label_cn":"暖手宝","operation_key":"ui-gift-9"})", kLivedIn);
  EXPECT_EQ(got.posts.at(0)["operation_key"], "ui-gift-9");
  const Json gifts = got.reply["ecology"]["economy"]["item_gift_escrow"];
  EXPECT_EQ(gifts.back()["item_label_cn"], "暖手宝");
  EXPECT_FALSE(gifts.back().contains("operation_key")) << "the key stays with the day service";
  EXPECT_EQ(got.reply["ecology"]["economy"]["item_gift_escrow_pending_count"], 2);

  got = post(kEmbodiedRoute, R"({"op":"set_partner_presence","presence":"beside_bed"})", kLivedIn);
  EXPECT_EQ(got.posts, (std::vector<Json>{{{"action", "set_partner_presence"}, {"presence_mode", "bed_side_user"}}}));
  EXPECT_EQ(viewAndData(kEmbodiedRoute, "embodied_social", kLivedIn)["embodied_contact"]["partner_presence"], "bed_side_user");
  got = post(kEmbodiedRoute, R"({"op":"respond_contact","decision":"ACCEPT"})", kLivedIn);
  const Json contact = got.reply["embodied_social"]["embodied_contact"];
  EXPECT_EQ(contact["active_contact"]["contact_kind"], "lean_shoulder");
  EXPECT_FALSE(contact.contains("pending_proposal"));
}

TEST_F(NeighbourhoodRoutes, CompanionOnlyAndUnknownOperationsNeverReachTheDayService) {
  checkRefusals({
      {kEcologyRoute, R"({"op":"spend_wallet","amount_cents":100})", 403,
       {{"ok", false}, {"reason", "SUBJECT_ECOLOGY_AUTONOMY_FORBIDDEN"},
        {"detail", "独立收支拍板、病程演进与外发网关控制属于TA自己的自主域，伴侣端不能代为操控"}}},
      {kEcologyRoute, R"({"op":"buy_lottery"})", 400, refusal("UNKNOWN_V03_ECOLOGY_OP")},
      {kEmbodiedRoute, R"({"op":"cook_dish"})", 403,
       {{"ok", false}, {"reason", "SUBJECT_EMBODIED_AUTONOMY_FORBIDDEN"},
        {"detail", "下厨消耗、双手拿取与私人日记及风格采纳，都由TA自己决定，伴侣端不代为写入"}}},
      {kEmbodiedRoute, R"({"op":"kiss"})", 400, refusal("UNKNOWN_V03_EMBODIED_SOCIAL_OP")},
  });
  EXPECT_TRUE(sim.journal(kEcology).empty());
  EXPECT_TRUE(sim.journal(kEmbodied).empty());

  const Json unavailable = {{"ok", false}, {"supported", false}, {"reason_code", "V03_EMBODIED_SOCIAL_UNAVAILABLE"},
                            {"reason", "日常后台尚未就绪，请稍后再试"}};
  EXPECT_EQ(post(kEmbodiedRoute, R"({"op":"release_contact"})", Json::object(), true).reply, unavailable);
}

// Each older form: two requests journaled, and the second answer reported.
TEST_F(NeighbourhoodRoutes, OlderFormsAreSentOnceMore) {
  const auto retried = [](const char* path, const char* code) {
    return phoneScenario({answer("POST", path, 200, {{"ok", false}, {"reason_code", code}}, 1),
                     answer("POST", path, 200, {{"ok", true}, {"status", "older_form"}, {"data", {{"n", 1}}}})});
  };
  const Json older = {{"ok", true}, {"status", "older_form"}, {"data", {{"n", 1}, {"view", "partner_default"}}}};
  const struct {
    const char* name;
    const char* route;
    const char* member;
    Json scene;
    const char* body;
    std::vector<Json> posts;
  } cases[] = {
      {"a stipend withdrawn by its escrow", kEcologyRoute, "ecology", retried(kEcology, "invalid_fields"),
       R"({"op":"withdraw_stipend","stipend_id":"s-1","escrow_id":"esc-1","operation_key":"ui-1"})",
       {{{"action", "withdraw_stipend"}, {"stipend_id", "s-1"}, {"escrow_id", "esc-1"}, {"operation_key", "ui-1"}},
        {{"action", "withdraw_stipend"}, {"escrow_id", "esc-1"}}}},
      {"the quota in the older names", kEcologyRoute, "ecology", retried(kEcology, "E_INVALID_FIELDS"),
       R"({"op":"configure_outbound_quota","daily_limit":2,"quiet_hours_start":"22:00","enabled_channels":["qq"]})",
       {{{"action", "configure_outbound_quota"}, {"daily_limit", 2}, {"daily_proactive_cap", 2},
         {"quiet_hours_start", "22:00"}, {"enabled_channels", {"qq"}}},
        {{"action", "configure_outbound_quota"}, {"daily_proactive_quota", 2}, {"quiet_start_hhmm", "22:00"}}}},
      {"a decision in capitals", kEmbodiedRoute, "embodied_social", retried(kEmbodied, "INVALID_DECISION"),
       R"({"op":"respond_contact","decision":"shift","proposal_id":"cp-1"})",
       {{{"action", "respond_contact"}, {"decision", "gentle_shift"}, {"proposal_id", "cp-1"}},
        {{"action", "respond_contact"}, {"decision", "GENTLE_SHIFT"}, {"proposal_id", "cp-1"}}}},
      {"an answer without its proposal", kEmbodiedRoute, "embodied_social", retried(kEmbodied, "invalid_fields"),
       R"({"op":"respond_contact","decision":"accept","contact_id":"cp-1","note":"好"})",
       {{{"action", "respond_contact"}, {"decision", "accept"}, {"proposal_id", "cp-1"}, {"reason_note", "好"}},
        {{"action", "respond_contact"}, {"decision", "accept"}, {"reason_note", "好"}}}},
      {"the presence mode alone", kEmbodiedRoute, "embodied_social", retried(kEmbodied, "INVALID_FIELDS"),
       R"({"op":"set_partner_presence","presence_mode":"beside_on_sofa","declared_minutes":30})",
       {{{"action", "set_partner_presence"}, {"presence_mode", "beside_on_sofa"}, {"declared_minutes", 30}},
        {{"action", "set_partner_presence"}, {"presence_mode", "beside_on_sofa"}}}},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = post(c.route, c.body, c.scene);
    Json reply = older;
    reply[c.member] = older["data"];
    EXPECT_EQ(got.reply, reply) << c.name;
    EXPECT_EQ(got.posts, c.posts) << c.name;
  }

  const struct {
    const char* name;
    const char* route;
    const char* path;
    const char* code;
    const char* body;
  } noRetry[] = {
      {"a quota the older form cannot say", kEcologyRoute, kEcology, "INVALID_FIELDS",
       R"({"op":"configure_outbound_quota","enabled_channels":{"qq":true}})"},
      {"another refusal", kEcologyRoute, kEcology, "ESCROW_NOT_FOUND", R"({"op":"withdraw_stipend","escrow_id":"e"})"},
      {"an answer without a proposal", kEmbodiedRoute, kEmbodied, "INVALID_FIELDS",
       R"({"op":"respond_contact","decision":"accept"})"},
      {"a presence with nothing to leave out", kEmbodiedRoute, kEmbodied, "INVALID_FIELDS",
       R"({"op":"set_partner_presence","presence":"absent"})"},
  };
  for (const auto& c : noRetry) {
    const PartnerExchange got = post(c.route, c.body, phoneScenario({answer("POST", c.path, 200, {{"ok", false}, {"reason_code", c.code}})}));
    EXPECT_EQ(got.posts.size(), 1u) << c.name;
    EXPECT_EQ(got.reply, (Json{{"ok", false}, {"reason", c.code}, {"reason_code", c.code}})) << c.name;
  }
}

TEST_F(NeighbourhoodRoutes, TheEcologyShowsTheDayServicesRefusals) {
  const std::string care = R"({"op":"offer_sick_care","care_kind":"warm_porridge"})";
  const auto says = [](int status, Json doc) { return phoneScenario({answer("POST", kEcology, status, std::move(doc))}); };
  const auto refused = [](const char* reason, Json code) { return Json{{"ok", false}, {"reason", reason}, {"reason_code", code}}; };
  const char* amount = "单笔资助金额需在合理日常范围内";
  const Json unreachable = {{"ok", false}, {"supported", false}, {"reason_code", "V03_ECOLOGY_UNAVAILABLE"},
                            {"reason", "当前运行环境尚未部署或暂不可达 0.3 现实生态接口"}};
  checkAnswers(kEcologyRoute, care, {
      {"INVALID_AMOUNT", says(200, {{"ok", false}, {"reason_code", "INVALID_AMOUNT"}}), 200, refused(amount, "INVALID_AMOUNT")},
      {"AMOUNT_OUT_OF_RANGE", says(200, {{"ok", false}, {"reason_code", "amount_out_of_range"}}), 200,
       refused(amount, "amount_out_of_range")},
      {"INVALID_STIPEND_AMOUNT from the reason", says(200, {{"ok", false}, {"reason", " invalid_stipend_amount "}}), 200,
       refused(amount, nullptr)},
      {"STIPEND_CAP_EXCEEDED", says(200, {{"ok", false}, {"reason_code", "STIPEND_CAP_EXCEEDED"}}), 200,
       refused("今日资助托管次数或金额已达温和上限，明天再留吧", "STIPEND_CAP_EXCEEDED")},
      {"the cool-down names the companion", says(409, {{"ok", false}, {"reason_code", " sick_care_cooldown"}}), 200,
       refused("刚刚已经送过照料小物啦，先让TA安静歇一会儿吧", " sick_care_cooldown")},
      {"EXTERNAL_FACT_RATE_LIMITED", says(429, {{"ok", false}, {"reason_code", "EXTERNAL_FACT_RATE_LIMITED"}}), 200,
       refused("今天分享的外部小见闻已经够丰富啦，晚点再聊吧", "EXTERNAL_FACT_RATE_LIMITED")},
      {"TRANSACTIONAL_FUNDING_FORBIDDEN, 403 passed on",
       says(403, {{"ok", false}, {"reason_code", "TRANSACTIONAL_FUNDING_FORBIDDEN"}}), 403,
       refused("资助与陪伴完全独立，不能附带条件或交换要求", "TRANSACTIONAL_FUNDING_FORBIDDEN")},
      {"another code as it came", says(200, {{"ok", false}, {"reason_code", "NO_ILLNESS"}, {"reason", "没生病"}}), 200,
       refused("NO_ILLNESS", "NO_ILLNESS")},
      {"a reason alone", says(200, {{"ok", false}, {"reason", "照料箱满了"}}), 200, refused("照料箱满了", nullptr)},
      {"a reply without ok", says(200, {{"status", "queued"}}), 200, refused("V03_ECOLOGY_REJECTED", nullptr)},
      {"a 500 with a JSON object is read as an answer", says(500, {{"ok", false}, {"reason_code", "BUSY"}}), 200,
       refused("BUSY", "BUSY")},
      {"ok true without data", says(200, {{"ok", true}, {"status", "queued"}}), 200,
       {{"ok", true}, {"status", "queued"}, {"ecology", nullptr}, {"data", nullptr}}},
      {"404", says(404, {{"ok", true}}), 200, unreachable},
      {"no JSON", {{"rules", {phoneTextRule("POST", kEcology, 200, "oops")}}}, 200, unreachable},
  });
}

TEST_F(NeighbourhoodRoutes, TheEmbodiedRouteShowsTheDayServicesRefusalsAsTheyCame) {
  const std::string wash = R"({"op":"wash_dishes"})";
  const auto says = [](int status, Json doc) { return phoneScenario({answer("POST", kEmbodied, status, std::move(doc))}); };
  const auto refused = [](const char* reason, Json code) { return Json{{"ok", false}, {"reason", reason}, {"reason_code", code}}; };
  checkAnswers(kEmbodiedRoute, wash, {
      {"409 HANDS_OCCUPIED at 200", says(409, {{"ok", false}, {"reason_code", "HANDS_OCCUPIED"}}), 200,
       refused("HANDS_OCCUPIED", "HANDS_OCCUPIED")},
      {"no code and no reason", says(200, {{"ok", false}}), 200, refused("V03_EMBODIED_SOCIAL_REJECTED", nullptr)},
      {"no translation here", says(200, {{"ok", false}, {"reason_code", "sick_care_cooldown"}}), 200,
       refused("sick_care_cooldown", "sick_care_cooldown")},
      {"403 passed on", says(403, {{"ok", false}, {"reason", "不方便"}}), 403, refused("不方便", nullptr)},
  });
}

TEST_F(NeighbourhoodRoutes, TheClockIsOnlyWatched) {
  const Json watched = {{"ok", false}, {"reason", "SUBJECT_CLOCK_AUTONOMY_FORBIDDEN"},
                        {"detail", "三时钟投影推进、闪念蒸发与无目的放空均属TA与后台物理时钟域，伴侣端仅作零写入观察"}};
  for (const char* body : {"", "not json", R"({"op":"evaporate_thought"})"}) {
    for (const bool offline : {false, true}) {
      const PartnerExchange got = post(kClockRoute, body, Json::object(), offline);
      EXPECT_EQ(got.status, 403) << body;
      EXPECT_EQ(got.reply, watched) << body;
    }
  }
  EXPECT_TRUE(sim.journal(kClock).empty());
}

// The desktop's quiet hours follow the quota's times, before the day service is asked and
// whatever it answers; enabled and the dismissed reminders stay as they were.
TEST_F(NeighbourhoodRoutes, TheQuotaKeepsTheDesktopsQuietHoursInStep) {
  const std::string dir = srv.appDir();
  const auto reset = [&dir](bool saved) {
    std::filesystem::remove(proactiveConfigPath(dir));
    std::filesystem::remove(legacyProactiveConfigPath(dir));
    if (saved) saveProactiveConfig(dir, false, "23:30", "07:30", {"ping-1", "ping-2"});
  };
  const Json closed = {{"ok", false}, {"supported", false}, {"reason_code", "V03_ECOLOGY_UNAVAILABLE"},
                       {"reason", "日常后台尚未就绪，请稍后再试"}};
  const Json refusedUpstream = phoneScenario({answer("POST", kEcology, 200, {{"ok", false}, {"reason_code", "GATE_LOCKED"}})});
  const struct {
    const char* name;
    std::string body;
    bool offline;
    Json scene;
    std::optional<std::pair<std::string, std::string>> times;  // the stored times afterwards; none: no file written
  } cases[] = {
      {"22:00 to 06:30 with the port closed", R"({"op":"configure_outbound_quota","quiet_hours_start":"22:00","quiet_hours_end":"06:30"})",
       true, Json::object(), std::pair{"22:00", "06:30"}},
      {"a bare hour as text", R"({"op":"configure_outbound_quota","quiet_hours_start":"7"})", false, Json::object(),
       std::pair{"07:00", "07:30"}},
      {"the end alone keeps the start", R"({"op":"configure_outbound_quota","quiet_end_hhmm":"6:15"})", false,
       Json::object(), std::pair{"23:30", "06:15"}},
      {"the short name first", R"({"op":"configure_outbound_quota","quiet_start_hhmm":"21:00","quiet_hours_start":"20:00"})",
       false, Json::object(), std::pair{"21:00", "07:30"}},
      {"kept after a refusal", R"({"op":"configure_outbound_quota","quiet_hours_end":"08:00"})", false, refusedUpstream,
       std::pair{"23:30", "08:00"}},
      {"the number 7 is ignored", R"({"op":"configure_outbound_quota","quiet_hours_start":7,"daily_limit":2})", false,
       Json::object(), std::nullopt},
      {"24:00 is refused", R"({"op":"configure_outbound_quota","quiet_hours_start":"24:00"})", false, Json::object(),
       std::nullopt},
      {"caps alone", R"({"op":"configure_outbound_quota","daily_max_messages":3})", false, Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    reset(c.times.has_value());
    const PartnerExchange got = post(kEcologyRoute, c.body, c.scene, c.offline);
    if (c.offline) {
      EXPECT_EQ(got.reply, closed) << c.name;
    }
    if (!c.times) {
      EXPECT_FALSE(std::filesystem::exists(proactiveConfigPath(dir))) << c.name << ": the settings were written";
      continue;
    }
    const ProactiveConfig cfg = quietHours();
    EXPECT_EQ(cfg.quietStart, c.times->first) << c.name;
    EXPECT_EQ(cfg.quietEnd, c.times->second) << c.name;
    EXPECT_FALSE(cfg.enabled) << c.name;
    EXPECT_EQ(cfg.dismissedIDs, (std::vector<std::string>{"ping-1", "ping-2"})) << c.name;
  }
}

// Quota saves and dismissals written at the same time: every dismissal is kept.
TEST_F(NeighbourhoodRoutes, QuotaSavesNeverLoseADismissal) {
  srv.setDayPort(closedLoopbackPort());
  constexpr int kDismissals = 60;
  std::thread saves([this] {
    for (int i = 0; i < 30; ++i) {
      const std::string body = R"({"op":"configure_outbound_quota","quiet_hours_start":")" + std::to_string(20 + i % 4) +
                               R"(:00","quiet_hours_end":"06:30"})";
      EXPECT_EQ(srv.request("POST", kEcologyRoute, {{"Content-Type", "application/json"}}, body).status, 200);
    }
  });
  for (int i = 0; i < kDismissals; ++i) {
    (void)updateProactiveConfig(srv.appDir(), [i](ProactiveConfig& cfg) { cfg.dismissedIDs.push_back("ping-" + std::to_string(i)); });
  }
  saves.join();
  const ProactiveConfig cfg = quietHours();
  EXPECT_EQ(cfg.dismissedIDs.size(), static_cast<std::size_t>(kDismissals));
  EXPECT_EQ(cfg.quietEnd, "06:30");
  EXPECT_TRUE(cfg.quietStart >= "20:00" && cfg.quietStart <= "23:00") << cfg.quietStart;
}

}  // namespace
}  // namespace velkin
