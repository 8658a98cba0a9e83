// The builder try-live route over HTTP against the stand-in day service: the five operations as
// one table (a body and the exact request the day service received, or the refusal when nothing
// reached it), how a read fails and what the partner sees, and the day service's answers to a
// write.
#include "http/partner_route_test.h"

#include <regex>

namespace velkin {
namespace {

// Tests call kRoute on the desk server, while kPhone is the path their rules answer on the day
// service.
constexpr const char* kRoute = "/api/v07/v04-builder-trylive";
constexpr const char* kPhone = "/api/phone/v04/builder-trylive";
// One code covers both a closed port and an answer that can't be used. On a write only the reason
// text tells the two apart: kNotDeployed goes with an answer that came but was unusable.
constexpr const char* kUnavailable = "V04_BUILDER_TRYLIVE_UNAVAILABLE";
constexpr const char* kNotDeployed = "当前运行环境尚未部署或暂不可达 0.4 试住与体检接口";

// This is the short form, with no "error" member. The BAD_JSON cases carry one, so they call
// refuses() with their own document.
Json refusal(const char* reason) { return {{"ok", false}, {"reason", reason}}; }
PartnerOpCase refusesWith(std::string body, const char* code) { return refuses(std::move(body), 400, refusal(code)); }

// The scene holds a single rule, for GET. Its status and document are set separately, so a case
// can pair a 404 with a body that looks like success.
Json scenario(int status, Json json) { return {{"rules", {phoneRule("GET", kPhone, status, std::move(json))}}}; }
Json postScenario(int status, Json json) { return {{"rules", {phoneRule("POST", kPhone, status, std::move(json))}}}; }
// The status is fixed at 200, so when such a case fails it is the text of the body that fails it.
Json textScenario(const char* method, const char* text) {
  return {{"rules", {phoneTextRule(method, kPhone, 200, text)}}};
}

// The count is in pieces, not bytes: repeated(1000, "雨") is 1000 characters but 3000 bytes of
// UTF-8. That lets a case show that a limit counts characters.
std::string repeated(std::size_t n, const std::string& piece) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// A JSON list of n strings "e0", "e1", ...; `odd` (1-based place) is the number 7 instead.
std::string edgeList(int n, int odd = 0) {
  // Place i holds "e" plus i - 1, so edgeList(17, 16) is e0 to e14, then 7, then e16. The default
  // odd = 0 matches no place because i starts at 1.
  std::string list = "[";
  for (int i = 1; i <= n; ++i) list += (i > 1 ? "," : "") + (i == odd ? std::string("7") : "\"e" + std::to_string(i - 1) + "\"");
  return list + "]";
}
// Expected counterpart of edgeList: edges(16) is e0 to e15, the first sixteen entries of
// edgeList(20).
Json edges(int n) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) list.push_back("e" + std::to_string(i));
  return list;
}

// Builds the request expected at the day service when the partner gave no key. The * stands where
// a generated key has its digits. Cases with the partner's own key spell out the whole request
// instead.
Json sent(const char* action, Json members = Json::object()) {
  Json request = {{"action", action}, {"operation_key", std::string("desk-v04bt-") + action + "-*"}};
  request.update(members);
  return request;
}

// Adds nothing to the base fixture. Tests use its srv and sim directly where get, post and view do
// not reach.
class BuilderTryLive : public PartnerRouteTest {};

// Each accepted body is compared with the whole outgoing request, so a member that slips through
// unchecked fails its case just as a lost one does.
TEST_F(BuilderTryLive, OperationsAreRebuiltFromTheirCheckedFields) {
  const Json badJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  // Well-formed JSON with a known op, 16,442 bytes long (40 before the padding, 2 after it). Only
  // its size can earn the BAD_JSON answer.
  const std::string overCap = R"({"op":"audit_routes_or_rehearse","pad":")" + std::string(16'400, 'a') + "\"}";
  // Names are trimmed and lowercased before they are matched, and duplicates go after that:
  // "Rain", "rain", " roadblock " become rain and roadblock. A null or empty injections list is
  // left out, but one unknown or non-string entry refuses the request. The preset is checked
  // first, so a bad list without a preset reports the preset. Blank prose falls back to
  // scene_prose. Text is cut rather than refused: prose at 800 characters, ids at 64, operation
  // keys at 96. Edges stop at sixteen, so a number in place 17 goes unnoticed while one in place
  // 16 refuses the request.
  checkOps(kRoute, kPhone, {
      // the trial hour
      sends(R"({"op":" RUN_TRYLIVE_HOUR ","preset_id":" Yard_Rain_Rescue ","injections":["Rain","rain"," roadblock "]})",
            sent("run_trylive_hour", {{"preset_id", "yard_rain_rescue"}, {"injections", {"rain", "roadblock"}}})),
      sends(R"({"op":"run_trylive_hour","preset_id":"quiet_desk_afternoon","injections":null})",
            sent("run_trylive_hour", {{"preset_id", "quiet_desk_afternoon"}})),
      sends(R"({"op":"run_trylive_hour","preset_id":"go_out_and_return","injections":[]})",
            sent("run_trylive_hour", {{"preset_id", "go_out_and_return"}})),
      sends(R"({"op":"run_trylive_hour","preset_id":"public_notice_and_borrow","injections":["restart_gap","SEAT_TAKEN"]})",
            sent("run_trylive_hour", {{"preset_id", "public_notice_and_borrow"}, {"injections", {"restart_gap", "seat_taken"}}})),
      refusesWith(R"({"op":"run_trylive_hour","preset_id":"go_out_and_return","injections":"rain"})", "INVALID_TRYLIVE_INJECTIONS"),
      refusesWith(R"({"op":"run_trylive_hour","preset_id":"go_out_and_return","injections":["rain","hail"]})", "INVALID_TRYLIVE_INJECTIONS"),
      refusesWith(R"({"op":"run_trylive_hour","preset_id":"go_out_and_return","injections":["rain",1]})", "INVALID_TRYLIVE_INJECTIONS"),
      refusesWith(R"({"op":"run_trylive_hour","preset_id":"sunny_picnic"})", "INVALID_TRYLIVE_PRESET"),
      refusesWith(R"({"op":"run_trylive_hour","preset_id":3})", "INVALID_TRYLIVE_PRESET"),
      refusesWith(R"({"op":"run_trylive_hour","injections":"rain"})", "INVALID_TRYLIVE_PRESET"),
      // why an object changed
      sends(R"({"action":"inspect_why_changed","object_id":" Porch_Plant "})",
            sent("inspect_why_changed", {{"object_id", "porch_plant"}})),
      refusesWith(R"({"op":"inspect_why_changed","object_id":"park_bench"})", "INVALID_INSPECT_OBJECT_ID"),
      refusesWith(R"({"op":"inspect_why_changed"})", "INVALID_INSPECT_OBJECT_ID"),
      // scene prose
      sends(R"({"op":"check_scene_prose_gaps","prose":"   ","scene_prose":" 架子上放着借阅卡 ","place_id":" bookstore "})",
            sent("check_scene_prose_gaps", {{"prose", "架子上放着借阅卡"}, {"place_id", "bookstore"}})),
      sends(R"({"op":"check_scene_prose_gaps","prose":")" + repeated(1000, "雨") + R"(","place_id":")" + repeated(70, "p") + "\"}",
            sent("check_scene_prose_gaps", {{"prose", repeated(800, "雨")}, {"place_id", repeated(64, "p")}})),
      sends(R"({"op":"check_scene_prose_gaps","prose":"长椅","scene_prose":"告示","place_id":5})",
            sent("check_scene_prose_gaps", {{"prose", "长椅"}})),
      refusesWith(R"({"op":"check_scene_prose_gaps","prose":" ","scene_prose":"\u0000"})", "EMPTY_SCENE_PROSE"),
      refusesWith(R"({"op":"check_scene_prose_gaps","prose":["长椅"]})", "EMPTY_SCENE_PROSE"),
      // the route audit
      sends(R"({"op":"audit_routes_or_rehearse"})", sent("audit_routes_or_rehearse")),
      sends(R"({"op":"audit_routes_or_rehearse","route_id":" home_to_bookstore ","blocked_edges":[" old_bridge ",""," "]})",
            sent("audit_routes_or_rehearse", {{"route_id", "home_to_bookstore"}, {"blocked_edges", {"old_bridge"}}})),
      sends(R"({"op":"audit_routes_or_rehearse","blocked_edges":)" + edgeList(20) + "}",
            sent("audit_routes_or_rehearse", {{"blocked_edges", edges(16)}})),
      sends(R"({"op":"audit_routes_or_rehearse","blocked_edges":)" + edgeList(17, 17) + "}",
            sent("audit_routes_or_rehearse", {{"blocked_edges", edges(16)}})),
      sends(R"({"op":"audit_routes_or_rehearse","blocked_edges":[")" + repeated(70, "桥") + R"(",""],"route_id":9})",
            sent("audit_routes_or_rehearse", {{"blocked_edges", {repeated(64, "桥")}}})),
      sends(R"({"op":"audit_routes_or_rehearse","blocked_edges":[" ","\u0000"]})", sent("audit_routes_or_rehearse")),
      refusesWith(R"({"op":"audit_routes_or_rehearse","blocked_edges":)" + edgeList(17, 16) + "}", "INVALID_BLOCKED_EDGES"),
      refusesWith(R"({"op":"audit_routes_or_rehearse","blocked_edges":"old_bridge"})", "INVALID_BLOCKED_EDGES"),
      // the modification preview
      sends(R"({"op":"preview_world_modification","mod_kind":"Move_Bench","target_id":" park_bench ","to_place_id":"courtyard"})",
            sent("preview_world_modification", {{"mod_kind", "move_bench"}, {"target_id", "park_bench"}, {"to_place_id", "courtyard"}})),
      sends(R"({"op":"preview_world_modification","mod_kind":"delete_place","target_id":")" + repeated(70, "b") + R"(","to_place_id":" "})",
            sent("preview_world_modification", {{"mod_kind", "delete_place"}, {"target_id", repeated(64, "b")}})),
      refusesWith(R"({"op":"preview_world_modification","mod_kind":"rename_place","target_id":"bookstore"})", "INVALID_MOD_KIND"),
      refusesWith(R"({"op":"preview_world_modification","mod_kind":"block_route","target_id":"  "})", "EMPTY_MOD_TARGET_ID"),
      refusesWith(R"({"op":"preview_world_modification","mod_kind":"block_route","target_id":5})", "EMPTY_MOD_TARGET_ID"),
      // what never reaches the day service, and the partner's own key
      sends(R"({"op":"inspect_why_changed","object_id":"linen_cloth","actor":"subject","raw_prompt":"x","status":"done",
                "data":{"a":1},"injections":["rain"],"operation_key":" ui-key-1 "})",
            {{"action", "inspect_why_changed"}, {"object_id", "linen_cloth"}, {"operation_key", "ui-key-1"}}),
      sends(R"({"op":"audit_routes_or_rehearse","operation_key":")" + std::string(100, 'k') + "\"}",
            {{"action", "audit_routes_or_rehearse"}, {"operation_key", std::string(96, 'k')}}),
      refusesWith(R"({"op":"rename_place"})", "UNKNOWN_V04_BUILDER_TRYLIVE_OP"),
      refusesWith("{}", "UNKNOWN_V04_BUILDER_TRYLIVE_OP"),
      refuses("", 400, badJSON),
      refuses("[1]", 400, badJSON),
      refuses(R"({"op":"audit_routes_or_rehearse"} {})", 400, badJSON),
      refuses(overCap, 400, badJSON),
  });
}

// A read answers HTTP 200 in every case here. Failure shows in supported and reason_code, so the
// partner's page can tell "no view" from a broken request.
TEST_F(BuilderTryLive, ReadingAnswersTheViewOrWhyThereIsNone) {
  // ok stays true although nothing could be read, unlike a failed write, whose ok is false.
  const Json unavailable = {{"ok", true}, {"supported", false}, {"reason_code", kUnavailable}, {"builder", nullptr}};
  // Carries one of each thing the view must drop: a top-level score, a step marked private_only,
  // and a moisture member in mixed case one level down. sandbox_isolated is false so that the
  // view's true cannot be a mere copy.
  const Json data = {{"internal_score", 3},
                     {"last_trylive_run",
                      {{"timeline", {{{"minute", 0}}, {{"minute", 5}, {"private_only", true}}}},
                       {"Moisture_PCT", 40},
                       {"zero_memory_pollution", true}}},
                     {"sandbox_isolated", false}};
  // What is left of data: the step at minute 5 is gone with its whole object, not just its marker,
  // and sandbox_isolated and view are set by the desk whatever the day service sent.
  const Json view = {{"last_trylive_run", {{"timeline", {{{"minute", 0}}}}, {"zero_memory_pollution", true}}},
                     {"sandbox_isolated", true},
                     {"view", "partner_default"}};
  // The 200 brackets are balanced, so this is valid JSON and only its depth can make it
  // unreadable.
  const std::string tooDeep = std::string(200, '[') + std::string(200, ']');
  // The 404 row carries a good body to show that the status decides. A refusal's reason is not
  // taken for a code: without reason_code the general one is used. In the last row data is the
  // list [1], not an object, so the whole document becomes the view, filtered in the same way and
  // with its own ok and data still inside.
  const struct {
    const char* name;
    Json scene;
    bool offline;
    Json reply;
  } cases[] = {
      {"port closed", Json::object(), true, unavailable},
      {"404", scenario(404, {{"ok", true}, {"data", data}}), false, unavailable},
      {"not JSON", textScenario("GET", "<html>"), false, unavailable},
      {"JSON null", textScenario("GET", "null"), false, unavailable},
      {"nested past the limit", textScenario("GET", tooDeep.c_str()), false, unavailable},
      {"ok false with its code", scenario(200, {{"ok", false}, {"reason_code", "SANDBOX_BUSY"}}), false,
       {{"ok", true}, {"supported", false}, {"reason_code", "SANDBOX_BUSY"}, {"builder", nullptr}}},
      {"ok false without a code", scenario(200, {{"ok", false}, {"reason", "busy"}}), false, unavailable},
      {"ok with data", scenario(200, {{"ok", true}, {"data", data}}), false,
       {{"ok", true}, {"supported", true}, {"builder", view}, {"data", view}}},
      {"ok without data: the whole document",
       scenario(200, {{"ok", true}, {"last_prose_check", {{"gaps", Json::array()}, {"leaf_moisture_pct", 1}}}, {"data", {1}}}),
       false,
       {{"ok", true},
        {"supported", true},
        {"builder",
         {{"ok", true}, {"last_prose_check", {{"gaps", Json::array()}}}, {"data", {1}}, {"view", "partner_default"},
          {"sandbox_isolated", true}}},
        {"data",
         {{"ok", true}, {"last_prose_check", {{"gaps", Json::array()}}}, {"data", {1}}, {"view", "partner_default"},
          {"sandbox_isolated", true}}}}},
  };
  // The case name is added to each message because all rows share these two lines.
  for (const auto& c : cases) {
    const PartnerExchange got = get(kRoute, c.scene, c.offline);
    EXPECT_EQ(got.status, 200) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
  }
}

// No scene is given here, so the day service answers from its own state. The order matters: the
// first read must come before the trial hour, which leaves a result behind.
TEST_F(BuilderTryLive, TheStandInsTrialHourAsThePartnerSeesIt) {
  const Json fresh = view(kRoute, "builder");
  EXPECT_EQ(fresh["sandbox_isolated"], true);
  EXPECT_EQ(fresh["modification_proposals"].size(), 2u);
  // contains() is used because [] on a const Json requires the key to be present.
  for (const char* member : {"internal_score", "moisture_pct", "last_route_audit", "last_prose_check", "last_trylive_run",
                             "last_why_changed", "last_modification_preview"}) {
    EXPECT_FALSE(fresh.contains(member)) << member << ": no results yet, and neither the score nor the moisture";
  }
  // Filtering reaches objects inside lists too, not only the top level.
  EXPECT_FALSE(fresh["modification_proposals"][0].contains("internal_score"));

  // The extra note member is there to be dropped; the exact comparison of the journaled request
  // below proves that it was.
  const PartnerExchange got = post(kRoute, R"({"op":"run_trylive_hour","preset_id":"yard_rain_rescue","injections":["rain"],"note":"x"})");
  EXPECT_EQ(got.status, 200);
  // An ASSERT, since the next line indexes posts[0].
  ASSERT_EQ(got.posts.size(), 1u);
  Json journaled = got.posts[0];
  // The digits of a generated key differ from run to run, so the key is matched by pattern and
  // then erased before the rest is compared exactly.
  EXPECT_TRUE(std::regex_match(journaled.value("operation_key", ""), std::regex(R"(desk-v04bt-run_trylive_hour-\d+)")))
      << journaled.dump();
  journaled.erase("operation_key");
  EXPECT_EQ(journaled, Json({{"action", "run_trylive_hour"}, {"preset_id", "yard_rain_rescue"}, {"injections", {"rain"}}}));

  EXPECT_EQ(got.reply["ok"], true);
  EXPECT_EQ(got.reply["status"], "TRIAL_COMPLETED");
  // The same view is sent under both names, so checking builder below covers data as well.
  EXPECT_EQ(got.reply["builder"], got.reply["data"]);
  const Json& run = got.reply["builder"]["last_trylive_run"];
  EXPECT_EQ(run["timeline"].size(), 10u) << "the private step is gone";
  EXPECT_EQ(run["perspective_diffs"].size(), 2u);
  EXPECT_EQ(run["zero_memory_pollution"], true);
  EXPECT_FALSE(run.contains("internal_score"));
  // The index counts steps after filtering. The note says light rain starts at minute 13, which
  // ties the injected "rain" to the run.
  EXPECT_EQ(run["timeline"][2]["world_truth_note"], "注入扰动：13 分起小雨") << "the rain shows";
  EXPECT_EQ(view(kRoute, "builder")["last_trylive_run"], run) << "kept for the next read";

  // A key from the partner is cut, not refused: 120 characters arrive as 96. posts holds this
  // exchange's requests only, hence one entry despite the earlier write.
  const PartnerExchange own = post(kRoute, R"({"op":"inspect_why_changed","object_id":"crafted_box","operation_key":")" +
                                               std::string(120, 'k') + "\"}");
  ASSERT_EQ(own.posts.size(), 1u);
  EXPECT_EQ(own.posts[0]["operation_key"], std::string(96, 'k'));
  EXPECT_EQ(own.reply["builder"]["last_why_changed"]["object_id"], "crafted_box");
}

TEST_F(BuilderTryLive, WritingAnswersTheDayServicesReplies) {
  // A valid request, so each outcome below comes from the scene and not from the desk's own field
  // checks.
  const char* body = R"({"op":"inspect_why_changed","object_id":"linen_cloth"})";
  // The text for a port that does not answer. notDeployed has the same code but is for a service
  // that answered with a 404, with text that is not JSON, or with null.
  const Json offline = {{"ok", false}, {"supported", false}, {"reason_code", kUnavailable}, {"reason", "日常后台尚未就绪，请稍后再试"}};
  const Json notDeployed = {{"ok", false}, {"supported", false}, {"reason_code", kUnavailable}, {"reason", kNotDeployed}};
  // Only 403 keeps its status; the 409 and 500 rows reach the partner as 200 with ok false. The
  // reason is the day service's own, else its reason_code, else the general REJECTED code, while
  // reason_code is echoed as it came, null when absent and "" when empty. Only a true ok counts,
  // so "yes" is a refusal. Data that is not an object gives a null builder, and an empty
  // last_why_changed is left out of the view.
  const struct {
    const char* name;
    Json scene;
    bool offline;
    int status;
    Json reply;
  } cases[] = {
      {"port closed", Json::object(), true, 200, offline},
      {"404", postScenario(404, {{"ok", true}, {"data", Json::object()}}), false, 200, notDeployed},
      {"not JSON", textScenario("POST", "<html>"), false, 200, notDeployed},
      {"JSON null", textScenario("POST", "null"), false, 200, notDeployed},
      {"403 stays 403", postScenario(403, {{"ok", false}, {"reason_code", "SANDBOX_LOCKED"}}), false, 403,
       {{"ok", false}, {"reason", "SANDBOX_LOCKED"}, {"reason_code", "SANDBOX_LOCKED"}}},
      {"a refusal with a reason only", postScenario(409, {{"ok", false}, {"reason", "稍后再试"}}), false, 200,
       {{"ok", false}, {"reason", "稍后再试"}, {"reason_code", nullptr}}},
      {"a refusal with neither", postScenario(200, {{"ok", "yes"}, {"reason_code", ""}}), false, 200,
       {{"ok", false}, {"reason", "V04_BUILDER_TRYLIVE_REJECTED"}, {"reason_code", ""}}},
      {"a 5xx carrying an object is a reply", postScenario(500, {{"ok", false}, {"reason_code", "SANDBOX_CRASHED"}}), false,
       200, {{"ok", false}, {"reason", "SANDBOX_CRASHED"}, {"reason_code", "SANDBOX_CRASHED"}}},
      {"ok true without data", postScenario(200, {{"ok", true}, {"status", "EXPLAINED"}, {"data", "text"}}), false, 200,
       {{"ok", true}, {"status", "EXPLAINED"}, {"builder", nullptr}, {"data", nullptr}}},
      {"ok true with data",
       postScenario(200, {{"ok", true}, {"data", {{"private_only", true}, {"last_why_changed", Json::object()}}}}), false, 200,
       {{"ok", true},
        {"status", nullptr},
        {"builder", {{"view", "partner_default"}, {"sandbox_isolated", true}}},
        {"data", {{"view", "partner_default"}, {"sandbox_isolated", true}}}}},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = post(kRoute, body, c.scene, c.offline);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
  }

  // The port is closed here on purpose: had it been tried first, the answer would be the offline
  // one with status 200, not this 400.
  const PartnerExchange refused = post(kRoute, R"({"op":"run_trylive_hour","preset_id":"picnic"})", Json::object(), true);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.reply, refusal("INVALID_TRYLIVE_PRESET")) << "refused before the port is probed";
  // The journal keeps entries from earlier exchanges, so its size is compared before and after
  // rather than with zero.
  const std::size_t journaled = sim.journal().size();
  EXPECT_EQ(post(kRoute, R"({"op":"run_trylive_hour","preset_id":"picnic"})").status, 400);
  EXPECT_EQ(sim.journal().size(), journaled) << "nothing reaches the day service";

  // Goes through partnerExchange because get and post fix the method. The body is one that POST
  // accepts, so the method alone causes the refusal.
  const PartnerExchange put = partnerExchange(srv, sim, Json::object(), false, "PUT", kRoute, body);
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.reply, refusal("METHOD_NOT_ALLOWED"));
  EXPECT_TRUE(put.posts.empty());
}

}  // namespace
}  // namespace velkin
