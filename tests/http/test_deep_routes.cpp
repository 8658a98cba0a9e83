// The deep routes over HTTP against the stand-in day service: the partner's view of each document,
// how reads fail, the runtime route's two groups with their fallbacks, and the posts refused
// before anything reaches the day service. Each case is a scenario, a request, the reply and the
// journal.
#include "common/tokens.h"
#include "http/partner_route_test.h"
#include "living/kit/privacy_filter.h"
#include "support/private_names.h"

#include <regex>
#include <string>
#include <vector>

namespace velkin {
namespace {

// The first seven are routes of the desktop, which the tests call; the phone paths after them
// belong to the day service and key the scenario rules and the journal. The recall projection can
// only be read, as the refused POST further down shows.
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
constexpr const char* kPhoneCommonGround = "/api/phone/v02/common-ground";

struct DeepRead {
  const char* route;
  const char* phonePath;
  // The member under which a reply repeats its data, so a successful read carries the same
  // document twice: once as data and once under this name.
  const char* kind;
  const char* unavailable;
};
// Three routes share the runtime document and its unavailable text, because both governance routes
// fall back to the runtime path while the day service has no governance route.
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
  // The largest body in bytes that is still read. A body of exactly this size gets as far as the
  // check of its action; one byte more is refused as BAD_JSON.
  std::size_t cap;
};
// The crossmodal route takes images, hence 6 × 1024 × 1024 bytes against 128 × 1024 for most of
// the others and 64 × 1024 for the common ground.
constexpr DeepPostRoute kPostRoutes[] = {
    {kAgency, 131072}, {kCrossmodal, 6291456}, {kRuntime, 131072}, {kGovernance, 131072},
    {kGovernanceV07, 131072}, {kCommonGround, 65536},
};

// The reply for a module that cannot be reached. It is sent with status 200, so a caller has to
// look at unavailable and not at the status.
Json unavailable(const char* reason) {
  return {{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", reason}};
}

// Refusals come in two shapes and the tests compare whole replies, so the right one matters.
// Forbidden actions, missing fields and refused images carry only a reason; an unreadable body, a
// missing action and a wrong method carry the same code as error too.
Json refusal(const char* code) { return {{"ok", false}, {"reason", code}}; }
Json refusalWithError(const char* code) { return {{"ok", false}, {"error", code}, {"reason", code}}; }

// A body of exactly n bytes: one object holding an action and padding.
std::string bodyOfSize(std::size_t n) {
  // The head is 32 bytes and the tail 2, so n must be at least 34 or the unsigned subtraction
  // wraps round. For the cap of 65536 the padding is 65502 characters.
  const std::string head = R"({"action":"offer_option","pad":")";
  const std::string tail = R"("})";
  return head + std::string(n - head.size() - tail.size(), 'a') + tail;
}

// Well-formed JSON of only 1201 bytes, so neither its syntax nor its size can explain a refusal:
// the 200 levels of nesting do.
std::string nestedPastTheLimit() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += R"({"a":)";
  text += "1";
  text += std::string(200, '}');
  return text;
}

class DeepRoutes : public PartnerRouteTest {
 protected:
  // Counts requests of each method under the day service's deep paths since the test began. Zero
  // therefore rules out reads as well as posts, and a check for zero has to come before the first
  // request that is meant to get through.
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
    // The names in the reply are tested with the filter's own rule. The fixed list after it does
    // not depend on that rule, so a name dropped from the filter by mistake is still noticed.
    for (const std::string& key : memberNamesIn(got.reply)) EXPECT_FALSE(isSubjectPrivateKeyForPartner(key)) << key;
    for (const char* key : {"regret_count", "hidden_count", "message_count", "API_KEY", "refresh_token", "email",
                            "image_path", "x_filepath", "Path", "chat_history", "cognition_summary", "raw_verbatim",
                            "private_unshared", "access_token"}) {
      // One preference in the agency document keeps its image_path, as checked further down, so
      // the name is allowed for that document alone.
      if (std::string(read.kind) == "agency_depth" && std::string(key) == "image_path") continue;
      EXPECT_FALSE(hasMemberNamed(got.reply, key)) << key;
    }
  }

  const Json agency = get(kAgency).reply["data"];
  // The withheld list stays in place as an empty array beside a flag, so a reader of the document
  // finds the member in its usual type and can tell withheld from none.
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
  // Starts at 1 because the first study keeps its album_id. The other studies stay in the list and
  // lose only that member.
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(crossmodal["palette_studies"][i].contains("album_id")) << i;
  EXPECT_EQ(crossmodal["unshown_work_box"]["visible_items"].size(), 1u);
  EXPECT_FALSE(crossmodal["unshown_work_box"].contains("unshown_count"));
  EXPECT_EQ(crossmodal["reading_uncertainty_marks"].size(), 1u);

  const Json runtime = get(kRuntime).reply;
  EXPECT_EQ(runtime["governance"], runtime["data"]);
  const Json& review = runtime["data"]["chatless_life_review"];
  // The drawer is reported as present and withheld with a null count: the partner learns that it
  // exists but not how much is in it.
  EXPECT_EQ(review["subject_private_drawer"], Json::parse(R"({"item_count": null, "withheld": true, "present": true})"));
  EXPECT_EQ(review["chat_excluded"], true);
  EXPECT_EQ(review["works_and_versions"]["visible_count"], 2);
  EXPECT_EQ(runtime["data"]["carrier"]["model_id"], "stand-in-model");

  const Json common = get(kCommonGround).reply["data"];
  // The count has to agree with the items that are left after filtering, or the difference would
  // tell the partner how many were withheld.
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
    // The last argument closes the day service's port. The answer is then the unavailable reply
    // with the wording of that route.
    const PartnerExchange offline = get(read.route, Json::object(), true);
    EXPECT_EQ(offline.status, 200);
    EXPECT_EQ(offline.reply, unavailable(read.unavailable));
  }
  EXPECT_EQ(phoneRequests(), 0u) << "nothing is asked while the port is closed";

  const auto only = [](int status, Json json) { return phoneScenario({phoneRule("GET", kPhoneAgency, status, json)}); };
  // These members are on rejections as well as on documents, so a failed read states the partner's
  // view just as a successful one does.
  const Json stamps{{"regret_reflections", Json::array()}, {"regret_reflections_withheld", true},
                    {"view", "partner_default"}, {"private_text_included", false}};
  // Builds the expected rejection from the stamps. The reason and the code are separate arguments
  // because the reason is passed on as it came while the code is trimmed: a code of HOLD_X with
  // blanks around it appears with them in reason and without them in reason_code.
  const auto rejection = [&stamps](const char* reason, const char* code) {
    Json reply = stamps;
    reply.update({{"ok", false}, {"reason", reason}, {"reason_code", code}});
    return reply;
  };
  const struct {
    const char* name;
    Json scene;
    // The status sent to the page, which is not always the upstream one. For the agency read a 404
    // turns into 200 whether the module counts as unavailable or the code is its own, a 503 also
    // turns into 200, and a 429 stays 429.
    int status;
    // A 404 without a code, or with not_found, means the module is not there. A 503 is unavailable
    // even with ok true, and so is a body that is not a JSON object. A 200 without ok is taken as
    // the document itself; a list in data is no document, so the envelope without its ok takes
    // that place.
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
  // The budget mode tells which document answered: NORMAL for the runtime document and
  // LOW_BUDGET_CONSERVATION for the governance one. The later checks depend on this difference.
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
  // Turns on the day service's governance route, after which the governance path answers with its
  // own document instead of the runtime one.
  const Json governanceOn{{"deep_governance", true}};
  EXPECT_EQ(budgetOf(get(kGovernance, governanceOn)), "LOW_BUDGET_CONSERVATION");
  EXPECT_FALSE(hasMemberNamed(get(kGovernance, governanceOn).reply, "access_token"));
  EXPECT_EQ(budgetOf(get(kRuntime, governanceOn)), "NORMAL") << "the runtime group asks its own path first";

  // Both rules answer 404 and differ only in the code. NOT_FOUND means the path is absent, while
  // HOLD_X is a real answer that must not be lost.
  const Json runtimeMissing = phoneRule("GET", kPhoneRuntime, 404, {{"ok", false}, {"reason_code", "NOT_FOUND"}});
  const Json runtimeHeld = phoneRule("GET", kPhoneRuntime, 404, {{"ok", false}, {"reason_code", "HOLD_X"}});
  const PartnerExchange fallback = get(kRuntime, {{"rules", {runtimeMissing}}, {"deep_governance", true}});
  EXPECT_EQ(fallback.status, 200);
  EXPECT_EQ(budgetOf(fallback), "LOW_BUDGET_CONSERVATION");

  // The runtime path is missing and the governance path is failing, so neither group can answer
  // and the read ends as unavailable.
  const PartnerExchange down = get(kRuntime, phoneScenario({runtimeMissing, phoneRule("GET", kPhoneGovernance, 503, {{"ok", true}})}));
  EXPECT_EQ(down.status, 200);
  EXPECT_EQ(down.reply, unavailable("运行节律与迁居模块暂未连接"));

  const std::size_t governanceAsked = sim.journal(kPhoneGovernance).size();
  // The governance path is tried here too, but it has nothing to offer, so the runtime's own
  // rejection comes back with its 404. No reason was given, so the code serves as the reason.
  const PartnerExchange held = get(kRuntime, phoneScenario({runtimeHeld}));
  EXPECT_EQ(held.status, 404);
  EXPECT_EQ(held.reply, Json::parse(R"({"ok": false, "reason": "HOLD_X", "reason_code": "HOLD_X",
                                        "view": "partner_default", "private_text_included": false})"));
  EXPECT_EQ(sim.journal(kPhoneGovernance).size(), governanceAsked + 1) << "the held runtime asked the governance path once";

  // A 400 with a code is passed on with its status, unlike the failures that end as unavailable.
  const PartnerExchange heldRejection = get(kRuntime, phoneScenario({phoneRule("GET", kPhoneRuntime, 400,
                                                                              {{"ok", false}, {"reason_code", "HOLD_X"}})}));
  EXPECT_EQ(heldRejection.status, 400);
  EXPECT_EQ(heldRejection.reply["reason_code"], "HOLD_X");
}

TEST_F(DeepRoutes, PostsAreRefusedBeforeTheDayServiceIsAsked) {
  srv.setReplyTimeout(std::chrono::seconds(30));  // bodies up to six mebibytes through the sanitizer build
  std::vector<PartnerRefusalCase> cases;
  for (const DeepPostRoute& r : kPostRoutes) {
    // In order: empty, blanks, a list, two documents in a row, a cut-off object, one byte over the
    // cap, and too deep. They share one code, so the reply does not tell them apart.
    for (const std::string& bad : {std::string(), std::string("  "), std::string("[]"), std::string("{}{}"),
                                   std::string("{\"action\":"), bodyOfSize(r.cap + 1), nestedPastTheLimit()}) {
      cases.push_back({r.route, bad, 400, refusalWithError("BAD_JSON")});
    }
    // An action of the wrong type is not the same as none. The common ground fills in a missing
    // action, but a number or a list is refused there just as on the other routes.
    cases.push_back({r.route, R"({"action": 5})", 400, refusalWithError("MISSING_ACTION")});
    cases.push_back({r.route, R"({"action": ["offer_option"]})", 400, refusalWithError("MISSING_ACTION")});
    const bool commonGround = std::string(r.route) == kCommonGround;
    for (const char* action : {"Place_Memory_Cue", " settle_legacy_tool ", "offer_option", "partner_clarify"}) {
      // On the common ground partner_clarify is a known action, so it passes the check of the
      // action and fails with 400 for its missing fields. On the other routes it is refused with
      // 403 like the remaining names.
      const bool clarify = commonGround && std::string(action) == "partner_clarify";
      cases.push_back({r.route, std::string(R"({"action": ")") + action + "\"}", clarify ? 400 : 403,
                       refusal(clarify ? "MISSING_REQUIRED_FIELDS" : "FORBIDDEN_PARTNER_ACTION")});
    }
    // A body just within the cap is read: it is refused for its action only.
    cases.push_back({r.route, bodyOfSize(r.cap), 403, refusal("FORBIDDEN_PARTNER_ACTION")});
    for (const char* missing : {R"({})", R"({"action": null})", R"({"action": ""})"}) {
      // The common ground takes a missing action as partner_clarify, which needs an item or object.
      cases.push_back({r.route, missing, 400,
                       commonGround ? refusal("MISSING_REQUIRED_FIELDS") : refusalWithError("MISSING_ACTION")});
    }
    for (const char* reserved : {"REGISTER_SKILL_RELEASE", "enqueue_proactive_message"}) {
      // Reserved on the other routes; on the common ground not an action of the route.
      cases.push_back({r.route, std::string(R"({"action": ")") + reserved + R"(", "clue_text": ""})", 403,
                       refusal("FORBIDDEN_PARTNER_ACTION")});
    }
  }
  // Each of the six routes adds 19 cases, 114 in all. The zero below covers the whole run, so not
  // one of them may reach the day service.
  checkRefusals(cases);
  EXPECT_EQ(phoneRequests(), 0u);
}

TEST_F(DeepRoutes, OtherMethodsAreRefused) {
  std::vector<std::pair<const char*, const char*>> requests;
  for (const DeepRead& read : kReads) {
    for (const char* method : {"PUT", "DELETE", "HEAD", "PATCH"}) requests.emplace_back(method, read.route);
  }
  // Added by hand because the other read routes also take posts: recall is the one for which POST
  // itself is a wrong method.
  requests.emplace_back("POST", kRecall);
  for (const auto& [method, route] : requests) {
    const PartnerExchange got = partnerExchange(srv, sim, Json::object(), false, method, route, R"({"action": "x"})");
    EXPECT_EQ(got.status, 405) << method << " " << route;
    // A reply to HEAD carries no body, so only its status can be checked.
    if (std::string(method) != "HEAD") {
      EXPECT_EQ(got.reply, refusalWithError("METHOD_NOT_ALLOWED")) << method << " " << route;
    }
  }
  EXPECT_EQ(phoneRequests(), 0u);
}

// A fresh desktop key of the prefix.
bool isDeskKey(const Json& key, const char* prefix) {
  // A key is the prefix, 13 digits and 20 lower-case hex digits, joined by hyphens. A value that
  // is not a string, such as the null of an absent key, is refused before the pattern is tried.
  return key.is_string() && std::regex_match(key.get<std::string>(), std::regex(std::string("^") + prefix +
                                                                                  R"(-\d{13}-[0-9a-f]{20}$)"));
}

// The payload as the day service got it, its key replaced by "KEY" once it is checked.
Json withKeyChecked(Json posted, const char* prefix) {
  // Works on a copy, so the caller's post keeps its real key for later comparisons. A bad key is
  // reported here, and the rest of the payload is still compared because the key is replaced
  // either way.
  EXPECT_TRUE(isDeskKey(posted["operation_key"], prefix)) << posted.dump();
  posted["operation_key"] = "KEY";
  return posted;
}

TEST_F(DeepRoutes, AgencyActionsReachTheDayServiceWithADesktopKey) {
  std::string longTitle;
  for (int i = 0; i < 500; ++i) longTitle += "灯";
  std::string first160;
  for (int i = 0; i < 160; ++i) first160 += "灯";
  // Two members must not get through: the key chosen by the page is replaced by one from the
  // desktop, and private_note, which is no field of this action, is dropped. The title is cut from
  // 500 to 160 characters, not bytes; 160 of these take 480 bytes.
  const Json body{{"action", "offer_low_cost_option"}, {"domain", "茶"}, {"option_title", longTitle},
                  {"operation_key", "page-chosen-key"}, {"private_note", "x"}};
  const PartnerExchange sent = post(kAgency, body.dump());
  EXPECT_EQ(sent.status, 200);
  EXPECT_EQ(sent.reply["ok"], true);
  ASSERT_EQ(sent.posts.size(), 1u);
  EXPECT_EQ(withKeyChecked(sent.posts[0], "desk-v02ad"),
            (Json{{"action", "offer_low_cost_option"}, {"domain", "茶"}, {"option_title", first160},
                  {"operation_key", "KEY"}}));

  // What the partner left shows in the next read; a withdrawal marks it.
  const Json options = get(kAgency).reply["data"]["partner_options"];
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0]["option_title"], first160);
  EXPECT_EQ(options[0]["status"], "offered");
  const Json withdraw{{"action", "withdraw_partner_option"}, {"option_id", options[0]["option_id"]}};
  EXPECT_EQ(post(kAgency, withdraw.dump()).reply["ok"], true);
  EXPECT_EQ(get(kAgency).reply["data"]["partner_options"][0]["status"], "withdrawn");

  // One character more than the 160 to which a title is cut. A clue is not shortened but refused,
  // since the partner's text would otherwise arrive incomplete.
  std::string clue161;
  for (int i = 0; i < 161; ++i) clue161 += "线";
  const Json longClue{{"action", "share_inquiry_clue"}, {"inquiry_id", "inq-1"}, {"clue_text", clue161}};
  // The port is closed, yet the answer is 400 and not unavailable: the fields are checked before
  // the connection is considered. The valid body sent with the port closed further down does end
  // as unavailable.
  const PartnerExchange refused = post(kAgency, longClue.dump(), Json::object(), true);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.reply, refusal("MISSING_REQUIRED_FIELDS"));
  EXPECT_TRUE(refused.posts.empty());
  const PartnerExchange down = post(kAgency, body.dump(), Json::object(), true);
  EXPECT_EQ(down.status, 200);
  EXPECT_EQ(down.reply, unavailable("品味与心事模块暂未连接"));
  EXPECT_TRUE(down.posts.empty());
}

TEST_F(DeepRoutes, AnImageUpToTheCapIsPassedOnWithoutItsPrefix) {
  // A PNG header declaring 320 × 309 pixels, then its data (base64 of zeros) up to the cap; blanks
  // before the first member keep the image text a whole number of base64 groups.
  const std::string pngHeader = "iVBORw0KGgoAAAANSUhEUgAAAUAAAAE1CAYAAACWfznY";
  const std::string head = R"("action":"analyze_image_palette","title":"港口","image_base64":"data:image/png;base64,)";
  const std::string tail = R"("})";
  const std::size_t cap = 6291456;
  // The 1 is the opening brace. The remainder of the room divided by 4 goes into blanks, so what
  // is left for the image is a multiple of 4 and the body still ends exactly at the cap.
  const std::size_t room = cap - 1 - head.size() - tail.size();
  const std::string blanks(room % 4, ' ');
  const std::string image = pngHeader + std::string(room - blanks.size() - pngHeader.size(), 'A');
  const std::string body = "{" + blanks + head + image + tail;
  ASSERT_EQ(body.size(), cap);
  const PartnerExchange sent = post(kCrossmodal, body);
  EXPECT_EQ(sent.status, 200);
  EXPECT_EQ(sent.reply["ok"], true);
  ASSERT_EQ(sent.posts.size(), 1u);
  // The image arrives without its data prefix but otherwise unchanged, and share_with_room is
  // added as true although the page did not send it.
  EXPECT_EQ(withKeyChecked(sent.posts[0], "desk-v02cm"),
            (Json{{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", image},
                  {"share_with_room", true}, {"operation_key", "KEY"}}));
  const Json studies = get(kCrossmodal).reply["data"]["palette_studies"];
  EXPECT_EQ(studies.back()["title"], "港口");

  // Four more characters keep the image a whole number of base64 groups, so the size of the body,
  // now 6291460 bytes, is the only thing wrong with it.
  const PartnerExchange over = post(kCrossmodal, "{" + blanks + head + image + "AAAA" + tail);
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.reply, refusalWithError("BAD_JSON"));
  EXPECT_TRUE(over.posts.empty());
}

TEST_F(DeepRoutes, APaletteTakesOnlyARasterImageOfAPhotosSize) {
  const auto palette = [](const std::string& image) {
    return Json{{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", image}}.dump();
  };
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><script>alert(document.cookie)</script></svg>)";
  // Each image fails at a different check: the first declares a type that is not accepted, the
  // second is not base64 at all, and the third declares 3.6 billion pixels in a text of a few
  // dozen characters, so its size has to be taken from the header and not from the amount of data.
  const struct {
    const char* name;
    std::string image;
    const char* code;
  } refused[] = {
      {"an SVG with a script", "data:image/svg+xml;base64," + base64Encode(svg), "UNSUPPORTED_IMAGE_TYPE"},
      {"an SVG as markup", svg, "INVALID_IMAGE_BASE64"},
      {"a PNG header declaring 60000 x 60000", "iVBORw0KGgoAAAANSUhEUgAA6mAAAOpgCAYAAACA0nVC",
       "IMAGE_TOO_MANY_PIXELS"},
  };
  for (const auto& c : refused) {
    const PartnerExchange sent = post(kCrossmodal, palette(c.image));
    EXPECT_EQ(sent.status, 400) << c.name;
    EXPECT_EQ(sent.reply, refusal(c.code)) << c.name;
    EXPECT_TRUE(sent.posts.empty()) << c.name;
  }
  // Has to stand before the accepted image below, which does reach the day service.
  EXPECT_EQ(phoneRequests(), 0u);

  const std::string png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
  const PartnerExchange sent = post(kCrossmodal, palette("data:image/png;base64," + png));
  EXPECT_EQ(sent.status, 200);
  EXPECT_EQ(sent.reply["ok"], true);
  ASSERT_EQ(sent.posts.size(), 1u);
  EXPECT_EQ(sent.posts[0]["image_base64"], png);
}

TEST_F(DeepRoutes, CarrierChecksFallBackFromGovernanceWithOneKey) {
  const Json check{{"action", "record_carrier_check"}, {"model_id", "m-2"}, {"carrier_name", "本地"}};
  const PartnerExchange governance = post(kGovernance, check.dump());
  EXPECT_EQ(governance.status, 200);
  EXPECT_EQ(governance.reply["governance"]["model_id"], "m-2");
  ASSERT_EQ(governance.posts.size(), 2u) << "the governance route is missing, so the runtime path is asked";
  const Json first = withKeyChecked(governance.posts[0], "desk-v02rm");
  // The governance path gets the model under both names, model_id and new_model. The post to the
  // runtime path leaves new_model out and is otherwise the same.
  EXPECT_EQ(first, (Json{{"action", "record_carrier_check"}, {"model_id", "m-2"}, {"new_model", "m-2"},
                         {"carrier_name", "本地"}, {"operation_key", "KEY"}}));
  Json second = governance.posts[1];
  // The fallback must not draw a new key: both posts are one action of the partner, and the shared
  // key is what identifies them as such.
  EXPECT_EQ(second["operation_key"], governance.posts[0]["operation_key"]);
  second["operation_key"] = "KEY";
  Json withoutModel = first;
  withoutModel.erase("new_model");
  EXPECT_EQ(second, withoutModel);
  EXPECT_EQ(sim.journal(kPhoneGovernance).back()["method"], "POST");

  const PartnerExchange runtime = post(kRuntime, check.dump());
  ASSERT_EQ(runtime.posts.size(), 1u);
  EXPECT_FALSE(runtime.posts[0].contains("new_model"));
  EXPECT_EQ(sim.journal(kPhoneGovernance).size(), 1u) << "the runtime path never asks the governance route";
  EXPECT_EQ(get(kRuntime).reply["data"]["carrier_checks"].size(), 3u);

  // A lease the day service no longer holds answers 404 with its code.
  const Json revoke{{"action", "revoke_representation_lease"}, {"scope", "calendar"}, {"lease_id", "lease-1"}};
  // The same request is sent twice. The first ends the lease, so the second one finds nothing to
  // revoke, and its 404 comes back as a rejection and not as an unavailable module.
  EXPECT_EQ(post(kRuntime, revoke.dump()).status, 200);
  const PartnerExchange gone = post(kRuntime, revoke.dump());
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.reply["reason_code"], "LEASE_GONE");
  EXPECT_EQ(gone.reply["ok"], false);
}

TEST_F(DeepRoutes, RuntimeSettingsAndRetirementShowInTheNextRead) {
  const auto send = [this](Json body) { return post(kRuntime, body.dump()); };
  // The mode is sent in lower case and shows in the next read as DORMANT_NO_COGNITION.
  EXPECT_EQ(send({{"action", "set_budget_mode"}, {"mode", "dormant_no_cognition"}, {"budget_scale_pct", 10}}).status,
            200);
  // Only the cap is sent. The start of the quiet hours keeps its value, as the read below shows,
  // so an omitted setting is left alone.
  EXPECT_EQ(send({{"action", "configure_proactive_outbound"}, {"daily_cap", 2}}).status, 200);
  EXPECT_EQ(send({{"action", "pack_selective_suitcase"}, {"profile_mode", "selective_practice"},
                  {"keep_skill_ids", "tea,kite"}}).status,
            200);
  Json doc = get(kRuntime).reply["data"];
  EXPECT_EQ(doc["runtime_mode"], (Json{{"mode", "DORMANT_NO_COGNITION"}, {"budget_scale_pct", 10}}));
  EXPECT_EQ(doc["proactive_outbound"]["daily_cap"], 2);
  EXPECT_EQ(doc["proactive_outbound"]["quiet_start_hm"], "22:30");
  EXPECT_EQ(doc["selective_suitcase"]["keep_skill_ids"], (Json{"tea", "kite"}));

  // Reads the document anew on each call, so the state comes from the day service and not from the
  // reply to the last post.
  const auto stateOf = [this] { return get(kRuntime).reply["data"]["dignified_retirement"]["state"]; };
  const Json confirmWrong{{"action", "confirm_dignified_retirement"}, {"confirmation_phrase", "随便"}};
  // Confirming before preparing is a conflict of state and gives 409, whatever the phrase. Once
  // the retirement is prepared, the same wrong phrase is reported as a mismatch instead.
  const PartnerExchange early = send(confirmWrong);
  EXPECT_EQ(early.status, 409);
  EXPECT_EQ(early.reply["reason_code"], "RETIREMENT_NOT_PREPARED");
  const PartnerExchange prepared = send({{"action", "prepare_dignified_retirement"}});
  EXPECT_EQ(prepared.status, 200);
  const Json phrase = prepared.reply["confirmation_phrase"];
  ASSERT_TRUE(phrase.is_string()) << prepared.reply.dump();
  EXPECT_EQ(stateOf(), "PENDING_CONFIRMATION");
  EXPECT_EQ(send(confirmWrong).reply["reason_code"], "CONFIRMATION_PHRASE_MISMATCH");
  EXPECT_EQ(send({{"action", "cancel_dignified_retirement"}}).status, 200);
  EXPECT_EQ(stateOf(), "ACTIVE");
  // Cancelling returned the state to ACTIVE, so it has to be prepared again before it can be
  // confirmed. The phrase from the first preparation is still the right one here. After the
  // confirmation the state is final and a cancellation is refused.
  send({{"action", "prepare_dignified_retirement"}});
  EXPECT_EQ(send({{"action", "confirm_dignified_retirement"}, {"confirmation_phrase", phrase}}).status, 200);
  EXPECT_EQ(stateOf(), "RETIRED_ARCHIVE_SEALED");
  const PartnerExchange sealed = send({{"action", "cancel_dignified_retirement"}});
  EXPECT_EQ(sealed.status, 409);
  EXPECT_EQ(sealed.reply["reason_code"], "ALREADY_SEALED");
}

TEST_F(DeepRoutes, AClarificationRefusedAsUnknownIsPostedAsItsSpecificAction) {
  // No action is given, so the common ground takes this as partner_clarify. The revised summary
  // later decides which specific action replaces it.
  const Json clarify{{"item_id", "u-1"}, {"revised_summary", "改到周日"}};
  const auto firstAnswer = [](int status, Json json) {
    Json rule = phoneRule("POST", kPhoneCommonGround, status, std::move(json));
    // The rule is used once, so it answers the first post only; a second post meets the day
    // service's own handling and succeeds.
    rule["times"] = 1;
    return phoneScenario({rule});
  };
  // The action and the delivery state are filled in by the desktop. The specific form below has no
  // delivery_state.
  const Json firstPost{{"action", "partner_clarify"}, {"item_id", "u-1"}, {"revised_summary", "改到周日"},
                       {"delivery_state", "AGREED"}};
  const Json specific{{"action", "revise_shared_plan"}, {"item_id", "u-1"}, {"revised_summary", "改到周日"}};
  const struct {
    const char* name;
    Json scene;
    // A second post follows a 400 with ok false whatever its code, and an unknown code on other
    // statuses: UNKNOWN_ACTION with 200, or unknown_kind in error_code with 409. An ordinary
    // conflict, or a 400 that does not say ok false, is final and keeps its status.
    bool reposted;
    int status;
  } cases[] = {
      {"400 ok false", firstAnswer(400, {{"ok", false}, {"reason_code", "BAD_FIELDS"}}), true, 200},
      {"200 UNKNOWN_ACTION", firstAnswer(200, {{"ok", false}, {"reason_code", "UNKNOWN_ACTION"}}), true, 200},
      {"409 error_code unknown", firstAnswer(409, {{"ok", false}, {"reason_code", ""}, {"error_code", "unknown_kind"}}),
       true, 200},
      {"409 CONFLICT", firstAnswer(409, {{"ok", false}, {"reason_code", "CONFLICT"}}), false, 409},
      {"400 without ok", firstAnswer(400, {{"reason_code", "BAD_FIELDS"}}), false, 400},
      {"accepted", Json::object(), false, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PartnerExchange got = post(kCommonGround, clarify.dump(), c.scene);
    EXPECT_EQ(got.status, c.status);
    ASSERT_EQ(got.posts.size(), c.reposted ? 2u : 1u);
    EXPECT_EQ(got.posts[0], firstPost);
    if (c.reposted) {
      EXPECT_EQ(got.posts[1], specific);
      EXPECT_EQ(got.reply["common_ground"]["action"], "revise_shared_plan") << "the second answer comes back";
    }
  }
  const Json revisions = get(kCommonGround).reply["data"]["shared_plan_revisions"];
  // One revision for each of the three cases that were posted again. The clarification accepted at
  // once adds none.
  EXPECT_EQ(revisions.size(), 3u);

  // With only an object and no revised summary there is no specific action to turn to, so the
  // first refusal stands and a single post is made.
  const PartnerExchange only = post(kCommonGround, R"({"object_id": "o-1"})", firstAnswer(400, {{"ok", false}}));
  EXPECT_EQ(only.status, 400) << "nothing to fall back on";
  EXPECT_EQ(only.posts.size(), 1u);

  // The partner may not speak for the other side. The refusal is the same with the port open or
  // closed, so it is decided before the day service is considered.
  const Json subject{{"action", "revise_own_decision_rationale"}, {"actor_side", "subject"}, {"decision_id", "d-1"},
                     {"new_rationale_cn", "其实是我"}};
  for (const bool offline : {false, true}) {
    const PartnerExchange refused = post(kCommonGround, subject.dump(), Json::object(), offline);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.reply, refusal("FORBIDDEN_PARTNER_ACTION"));
    EXPECT_TRUE(refused.posts.empty());
  }
  const Json own{{"action", "revise_own_decision_rationale"}, {"decision_id", "d-1"}, {"new_rationale_cn", "近一点"}};
  const PartnerExchange revised = post(kCommonGround, own.dump());
  ASSERT_EQ(revised.posts.size(), 1u);
  EXPECT_EQ(withKeyChecked(revised.posts[0], "desk-v02cg"),
            (Json{{"action", "revise_own_decision_rationale"}, {"decision_id", "d-1"}, {"new_rationale_cn", "近一点"},
                  {"actor_side", "partner"}, {"operation_key", "KEY"}}));
  EXPECT_EQ(get(kCommonGround).reply["data"]["revised_rationales"][0]["new_rationale_cn"], "近一点");
}

TEST_F(DeepRoutes, AnUpstreamRefusalWithoutOkIsARejection) {
  const std::string body = R"({"action": "withdraw_partner_option", "option_id": "opt-1"})";
  const auto answer = [](const char* path, int status, Json json) {
    return phoneScenario({phoneRule("POST", path, status, std::move(json))});
  };
  const struct {
    const char* name;
    const char* route;
    Json scene;
    // The upstream status is mostly kept, with two exceptions on the agency route: a 422 that says
    // ok true and a 404 with its own code are sent as 200. The runtime route passes such a 404 on
    // as it is.
    int status;
    // The text given upstream comes first, then the code, and UPSTREAM_REJECTED if the answer had
    // neither.
    Json reason;
    Json code;
  } cases[] = {
      {"409 without ok", kAgency, answer(kPhoneAgency, 409, {{"reason_code", "CONFLICT"}}), 409, "CONFLICT",
       "CONFLICT"},
      {"422 ok true", kAgency, answer(kPhoneAgency, 422, {{"ok", true}, {"reason", "不行"}}), 200, "不行", nullptr},
      {"400 bare", kAgency, answer(kPhoneAgency, 400, Json::object()), 400, "UPSTREAM_REJECTED", nullptr},
      {"404 own code", kAgency, answer(kPhoneAgency, 404, {{"reason_code", "GONE_X"}}), 200, "GONE_X", "GONE_X"},
      {"runtime 429", kRuntime, answer(kPhoneRuntime, 429, {{"reason", "慢一点"}}), 429, "慢一点", nullptr},
      {"runtime 404 own code", kRuntime, answer(kPhoneRuntime, 404, {{"reason_code", "LEASE_GONE"}}), 404,
       "LEASE_GONE", "LEASE_GONE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each route needs an action that passes its own checks; otherwise the desktop would refuse
    // the post itself and the rule would never be used.
    const std::string sent = std::string(c.route) == kRuntime
                                 ? R"({"action": "revoke_representation_lease", "scope": "calendar"})"
                                 : body;
    const PartnerExchange got = post(c.route, sent, c.scene);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.reply["ok"], false);
    EXPECT_FALSE(got.reply.contains("unavailable"));
    EXPECT_EQ(got.reply["reason"], c.reason);
    // A code that is absent and one that is null both compare as null here, which is what the
    // cases without an upstream code expect.
    EXPECT_EQ(got.reply.value("reason_code", Json()), c.code);
  }
  // On success a missing ok is no refusal: the reply is marked ok and the answer is placed under
  // the name of the document.
  const PartnerExchange envelope = post(kAgency, body, answer(kPhoneAgency, 200, {{"accepted", true}}));
  EXPECT_EQ(envelope.status, 200);
  EXPECT_EQ(envelope.reply["ok"], true);
  EXPECT_EQ(envelope.reply["agency_depth"]["accepted"], true);
  // The code NOT_FOUND means the module is absent, for a post as for a read, while the 404 with
  // GONE_X above was a rejection.
  const PartnerExchange missing = post(kAgency, body, answer(kPhoneAgency, 404, {{"reason_code", "NOT_FOUND"}}));
  EXPECT_EQ(missing.reply, unavailable("品味与心事模块暂未连接"));
}

}  // namespace
}  // namespace velkin
