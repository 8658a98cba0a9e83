// The deep routes over HTTP against the stand-in day service: the partner's view of each document,
// how reads fail, the runtime route's two groups with their fallbacks, and the posts refused
// before anything reaches the day service. Each case is a scenario, a request, the reply and the
// journal.
#include "http/partner_route_test.h"
#include "living/privacy_filter.h"
#include "support/private_names.h"

#include <string>
#include <vector>

namespace velkin {
namespace {

constexpr const char* kAgency = "/api/v07/v02-agency-depth";
constexpr const char* kCrossmodal = "/api/v07/v02-crossmodal";
constexpr const char* kRuntime = "/api/v07/v02-runtime-migration";
constexpr const char* kGovernance = "/api/v02/governance";
constexpr const char* kGovernanceV07 = "/api/v07/v02-governance";
constexpr const char* kCommonGround = "/api/v07/v02-common-ground";
constexpr const char* kRecall = "/api/v07/v02-recall-projection";
constexpr const char* kPhoneRuntime = "/api/phone/v02/runtime-migration";
constexpr const char* kPhoneGovernance = "/api/phone/v02/governance";
constexpr const char* kPhoneAgency = "/api/phone/v02/agency-depth";

struct DeepRead {
  const char* route;
  const char* phonePath;
  const char* kind;
  const char* unavailable;
};
constexpr DeepRead kReads[] = {
    {kAgency, kPhoneAgency, "agency_depth", "品味与心事模块暂未连接"},
    {kCrossmodal, "/api/phone/v02/crossmodal", "crossmodal", "跨模态色板与试色窗模块暂未连接"},
    {kRuntime, kPhoneRuntime, "runtime_migration", "运行节律与迁居模块暂未连接"},
    {kGovernance, kPhoneRuntime, "runtime_migration", "运行节律与迁居模块暂未连接"},
    {kGovernanceV07, kPhoneRuntime, "runtime_migration", "运行节律与迁居模块暂未连接"},
    {kCommonGround, "/api/phone/v02/common-ground", "common_ground", "共同认知模块暂未连接"},
    {kRecall, "/api/phone/v02/recall-projection", "recall_projection", "回忆清晰度投影模块暂未连接"},
};

struct DeepPostRoute {
  const char* route;
  std::size_t cap;
};
constexpr DeepPostRoute kPostRoutes[] = {
    {kAgency, 131072}, {kCrossmodal, 6291456}, {kRuntime, 131072}, {kGovernance, 131072},
    {kGovernanceV07, 131072}, {kCommonGround, 65536},
};

Json unavailable(const char* reason) {
  return {{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", reason}};
}

Json refusal(const char* code) { return {{"ok", false}, {"reason", code}}; }
Json refusalWithError(const char* code) { return {{"ok", false}, {"error", code}, {"reason", code}}; }

// A body of exactly n bytes: one object holding an action and padding.
std::string bodyOfSize(std::size_t n) {
  const std::string head = R"({"action":"offer_option","pad":")";
  const std::string tail = R"("})";
  return head + std::string(n - head.size() - tail.size(), 'a') + tail;
}

std::string nestedPastTheLimit() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += R"({"a":)";
  text += "1";
  text += std::string(200, '}');
  return text;
}

class DeepRoutes : public PartnerRouteTest {
 protected:
  std::size_t phoneRequests() const {
    std::size_t n = 0;
    for (const Json& entry : sim.journal()) n += entry.value("path", "").starts_with("/api/phone/v02/") ? 1 : 0;
    return n;
  }
};

TEST_F(DeepRoutes, EachReadAnswersThePartnerView) {
  for (const DeepRead& read : kReads) {
    SCOPED_TRACE(read.route);
    const PartnerExchange got = get(read.route);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.reply["ok"], true);
    EXPECT_EQ(got.reply["supported"], true);
    EXPECT_EQ(got.reply["view"], "partner_default");
    EXPECT_EQ(got.reply["data"], got.reply[read.kind]);
    EXPECT_EQ(got.reply["data"]["view"], "partner_default");
    EXPECT_EQ(got.reply["data"]["private_text_included"], false);
    for (const std::string& key : memberNamesIn(got.reply)) EXPECT_FALSE(isSubjectPrivateKeyForPartner(key)) << key;
    for (const char* key : {"regret_count", "hidden_count", "message_count", "API_KEY", "refresh_token", "email",
                            "image_path", "x_filepath", "Path", "chat_history", "cognition_summary", "raw_verbatim",
                            "private_unshared", "access_token"}) {
      if (std::string(read.kind) == "agency_depth" && std::string(key) == "image_path") continue;
      EXPECT_FALSE(hasMemberNamed(got.reply, key)) << key;
    }
  }

  const Json agency = get(kAgency).reply["data"];
  EXPECT_EQ(agency["regret_reflections"], Json::array());
  EXPECT_EQ(agency["regret_reflections_withheld"], true);
  EXPECT_EQ(agency["preferences"].size(), 2u) << "the owner-only diary is gone";
  EXPECT_EQ(agency["preferences"][0]["image_path"], "/srv/day/agency/tea.png") << "paths pass outside the sections";
  EXPECT_EQ(agency["placed_memory_cues"], Json::parse(R"({"items": [{"cue_id": "cue-shell", "title": "窗台上的贝壳",
                                                                   "shared": true}], "visible_count": 1})"));
  EXPECT_EQ(agency["info_environment_curations"].size(), 1u);
  EXPECT_FALSE(agency.contains("future_self_capsules"));
  EXPECT_FALSE(agency.contains("legacy_tool_endings"));
  EXPECT_EQ(agency["second_order_rules"].size(), 1u) << "the private rule is withheld";

  const Json crossmodal = get(kCrossmodal).reply["data"];
  EXPECT_EQ(crossmodal["swatch_board"]["items"].size(), 2u);
  EXPECT_EQ(crossmodal["swatch_board"]["count"], 2);
  EXPECT_EQ(crossmodal["audio_note_count"], 4);
  EXPECT_EQ(crossmodal["palette_studies"][0]["album_id"], "harbor_dusk_01");
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(crossmodal["palette_studies"][i].contains("album_id")) << i;
  EXPECT_EQ(crossmodal["unshown_work_box"]["visible_items"].size(), 1u);
  EXPECT_FALSE(crossmodal["unshown_work_box"].contains("unshown_count"));
  EXPECT_EQ(crossmodal["reading_uncertainty_marks"].size(), 1u);

  const Json runtime = get(kRuntime).reply;
  EXPECT_EQ(runtime["governance"], runtime["data"]);
  const Json& review = runtime["data"]["chatless_life_review"];
  EXPECT_EQ(review["subject_private_drawer"], Json::parse(R"({"item_count": null, "withheld": true, "present": true})"));
  EXPECT_EQ(review["chat_excluded"], true);
  EXPECT_EQ(review["works_and_versions"]["visible_count"], 2);
  EXPECT_EQ(runtime["data"]["carrier"]["model_id"], "stand-in-model");

  const Json common = get(kCommonGround).reply["data"];
  EXPECT_EQ(common["items"].size(), 2u);
  EXPECT_EQ(common["count"], 2);
  EXPECT_EQ(common["contact_directory"]["contacts"], Json::parse(R"([{"name": "小林", "is_simulated": false}])"));
  EXPECT_EQ(common["contact_directory"]["npcs"][0]["is_simulated"], true);
  EXPECT_EQ(common["async_coauthor_contributions"][0]["is_simulated"], true);

  const Json recall = get(kRecall).reply["data"];
  EXPECT_EQ(recall["items"].size(), 2u);
  EXPECT_EQ(recall["visible_count"], 2);
}

TEST_F(DeepRoutes, ReadsFailAsTheFamilySays) {
  for (const DeepRead& read : kReads) {
    SCOPED_TRACE(read.route);
    const PartnerExchange offline = get(read.route, Json::object(), true);
    EXPECT_EQ(offline.status, 200);
    EXPECT_EQ(offline.reply, unavailable(read.unavailable));
  }
  EXPECT_EQ(phoneRequests(), 0u) << "nothing is asked while the port is closed";

  const auto only = [](int status, Json json) { return phoneScenario({phoneRule("GET", kPhoneAgency, status, json)}); };
  const Json stamps{{"regret_reflections", Json::array()}, {"regret_reflections_withheld", true},
                    {"view", "partner_default"}, {"private_text_included", false}};
  const auto rejection = [&stamps](const char* reason, const char* code) {
    Json reply = stamps;
    reply.update({{"ok", false}, {"reason", reason}, {"reason_code", code}});
    return reply;
  };
  const struct {
    const char* name;
    Json scene;
    int status;
    Json reply;
  } cases[] = {
      {"404 not_found", only(404, {{"ok", false}, {"reason_code", "not_found"}}), 200,
       unavailable("品味与心事模块暂未连接")},
      {"404 without a code", only(404, {{"ok", false}}), 200, unavailable("品味与心事模块暂未连接")},
      {"404 with its own code", only(404, {{"ok", false}, {"reason_code", " HOLD_X "}}), 200, rejection(" HOLD_X ", "HOLD_X")},
      {"429", only(429, {{"ok", false}, {"reason", "慢一点"}, {"reason_code", "RATE_LIMITED"}}), 429,
       rejection("慢一点", "RATE_LIMITED")},
      {"503", only(503, {{"ok", true}, {"data", Json::object()}}), 200, unavailable("品味与心事模块暂未连接")},
      {"not JSON", phoneScenario({phoneTextRule("GET", kPhoneAgency, 200, "<html>")}), 200,
       unavailable("品味与心事模块暂未连接")},
      {"a null body", phoneScenario({phoneTextRule("GET", kPhoneAgency, 200, "null")}), 200,
       unavailable("品味与心事模块暂未连接")},
      {"200 without ok", only(200, {{"title", "t"}, {"hidden_count", 2}}), 200,
       Json::parse(R"({"ok": true, "unavailable": false, "supported": true, "view": "partner_default",
                       "data": {"title": "t", "regret_reflections": [], "regret_reflections_withheld": true,
                                "view": "partner_default", "private_text_included": false},
                       "agency_depth": {"title": "t", "regret_reflections": [], "regret_reflections_withheld": true,
                                        "view": "partner_default", "private_text_included": false},
                       "title": "t", "regret_reflections": [], "regret_reflections_withheld": true,
                       "private_text_included": false})")},
      {"data as a list", only(200, {{"ok", true}, {"data", {1, 2}}}), 200,
       Json::parse(R"({"ok": true, "unavailable": false, "supported": true, "view": "partner_default",
                       "data": {"data": [1, 2], "regret_reflections": [], "regret_reflections_withheld": true,
                                "view": "partner_default", "private_text_included": false},
                       "agency_depth": {"data": [1, 2], "regret_reflections": [], "regret_reflections_withheld": true,
                                        "view": "partner_default", "private_text_included": false},
                       "regret_reflections": [], "regret_reflections_withheld": true,
                       "private_text_included": false})")},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = get(kAgency, c.scene);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
  }
}

TEST_F(DeepRoutes, TheRuntimeRouteFallsBackBetweenItsGroups) {
  const Json runtimeDoc = get(kRuntime).reply["data"];
  ASSERT_EQ(runtimeDoc["budget_mode"], "NORMAL");
  const auto budgetOf = [](const PartnerExchange& got) { return got.reply["data"].value("budget_mode", ""); };

  // Without the day service's governance route, both governance paths read the runtime document.
  for (const char* path : {kGovernance, kGovernanceV07}) {
    const PartnerExchange got = get(path);
    EXPECT_EQ(got.status, 200) << path;
    EXPECT_EQ(got.reply["data"], runtimeDoc) << path;
    EXPECT_EQ(got.reply["runtime_migration"], runtimeDoc) << path;
    EXPECT_EQ(got.reply["governance"], runtimeDoc) << path;
  }
  const Json governanceOn{{"deep_governance", true}};
  EXPECT_EQ(budgetOf(get(kGovernance, governanceOn)), "LOW_BUDGET_CONSERVATION");
  EXPECT_FALSE(hasMemberNamed(get(kGovernance, governanceOn).reply, "access_token"));
  EXPECT_EQ(budgetOf(get(kRuntime, governanceOn)), "NORMAL") << "the runtime group asks its own path first";

  const Json runtimeMissing = phoneRule("GET", kPhoneRuntime, 404, {{"ok", false}, {"reason_code", "NOT_FOUND"}});
  const Json runtimeHeld = phoneRule("GET", kPhoneRuntime, 404, {{"ok", false}, {"reason_code", "HOLD_X"}});
  const PartnerExchange fallback = get(kRuntime, {{"rules", {runtimeMissing}}, {"deep_governance", true}});
  EXPECT_EQ(fallback.status, 200);
  EXPECT_EQ(budgetOf(fallback), "LOW_BUDGET_CONSERVATION");

  const PartnerExchange down = get(kRuntime, phoneScenario({runtimeMissing, phoneRule("GET", kPhoneGovernance, 503, {{"ok", true}})}));
  EXPECT_EQ(down.status, 200);
  EXPECT_EQ(down.reply, unavailable("运行节律与迁居模块暂未连接"));

  const std::size_t governanceAsked = sim.journal(kPhoneGovernance).size();
  const PartnerExchange held = get(kRuntime, phoneScenario({runtimeHeld}));
  EXPECT_EQ(held.status, 404);
  EXPECT_EQ(held.reply, Json::parse(R"({"ok": false, "reason": "HOLD_X", "reason_code": "HOLD_X",
                                        "view": "partner_default", "private_text_included": false})"));
  EXPECT_EQ(sim.journal(kPhoneGovernance).size(), governanceAsked + 1) << "the held runtime asked the governance path once";

  const PartnerExchange heldRejection = get(kRuntime, phoneScenario({phoneRule("GET", kPhoneRuntime, 400,
                                                                              {{"ok", false}, {"reason_code", "HOLD_X"}})}));
  EXPECT_EQ(heldRejection.status, 400);
  EXPECT_EQ(heldRejection.reply["reason_code"], "HOLD_X");
}

TEST_F(DeepRoutes, PostsAreRefusedBeforeTheDayServiceIsAsked) {
  std::vector<PartnerRefusal> cases;
  for (const DeepPostRoute& r : kPostRoutes) {
    for (const std::string& bad : {std::string(), std::string("  "), std::string("[]"), std::string("{}{}"),
                                   std::string("{\"action\":"), bodyOfSize(r.cap + 1), nestedPastTheLimit()}) {
      cases.push_back({r.route, bad, 400, refusalWithError("BAD_JSON")});
    }
    cases.push_back({r.route, R"({"action": 5})", 400, refusalWithError("MISSING_ACTION")});
    cases.push_back({r.route, R"({"action": ["offer_option"]})", 400, refusalWithError("MISSING_ACTION")});
    for (const char* action : {"Place_Memory_Cue", " settle_legacy_tool ", "offer_option", "partner_clarify"}) {
      cases.push_back({r.route, std::string(R"({"action": ")") + action + "\"}", 403, refusal("FORBIDDEN_PARTNER_ACTION")});
    }
    // A body just within the cap is read: it is refused for its action only.
    cases.push_back({r.route, bodyOfSize(r.cap), 403, refusal("FORBIDDEN_PARTNER_ACTION")});
    const bool commonGround = std::string(r.route) == kCommonGround;
    for (const char* missing : {R"({})", R"({"action": null})", R"({"action": ""})"}) {
      // The common ground takes a missing action as partner_clarify, which has no rule yet.
      cases.push_back({r.route, missing, commonGround ? 403 : 400,
                       commonGround ? refusal("FORBIDDEN_PARTNER_ACTION") : refusalWithError("MISSING_ACTION")});
    }
    for (const char* reserved : {"REGISTER_SKILL_RELEASE", "enqueue_proactive_message"}) {
      // Reserved on the other routes; on the common ground not an action of the route.
      cases.push_back({r.route, std::string(R"({"action": ")") + reserved + R"(", "clue_text": ""})", 403,
                       refusal("FORBIDDEN_PARTNER_ACTION")});
    }
  }
  checkRefusals(cases);
  EXPECT_EQ(phoneRequests(), 0u);
}

TEST_F(DeepRoutes, OtherMethodsAreRefused) {
  std::vector<std::pair<const char*, const char*>> requests;
  for (const DeepRead& read : kReads) {
    for (const char* method : {"PUT", "DELETE", "HEAD", "PATCH"}) requests.emplace_back(method, read.route);
  }
  requests.emplace_back("POST", kRecall);
  for (const auto& [method, route] : requests) {
    const PartnerExchange got = partnerExchange(srv, sim, Json::object(), false, method, route, R"({"action": "x"})");
    EXPECT_EQ(got.status, 405) << method << " " << route;
    if (std::string(method) != "HEAD") {
      EXPECT_EQ(got.reply, refusalWithError("METHOD_NOT_ALLOWED")) << method << " " << route;
    }
  }
  EXPECT_EQ(phoneRequests(), 0u);
}

}  // namespace
}  // namespace velkin
