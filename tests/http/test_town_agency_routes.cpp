// The two v0.9 partner routes over HTTP against the stand-in day service: what the page gets back
// and, from the stand-in's journal, exactly what reached the day service.
#include <gtest/gtest.h>

#include <regex>

#include "features/town/agency_route.h"
#include "features/town/world_commitments_route.h"
#include "support/desktop_fixture.h"
#include "support/private_names.h"
#include "support/sim_fixture.h"

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The page calls these desktop paths; the matching /api/phone paths below are where the desktop
// asks the day service, so they are the ones looked up in the journal and named in scripted rules.
constexpr const char* kLivingAgency = "/api/v09/living-agency";
constexpr const char* kWorldCommitments = "/api/v09/world-commitments";
constexpr const char* kPhoneLivingAgency = "/api/phone/v09/living-agency";
constexpr const char* kPhoneWorldCommitments = "/api/phone/v09/world-commitments";
constexpr const char* kLivingAgencyDown = "真立场、共同选择与旧物新用模块暂未连接";

// The world-commitments route with time limits scaled down, beside the real one. The model's
// limit stays far above the scripted slow reply, so a busy machine still answers within it.
constexpr const char* kQuickWorldCommitments = "/api/test/world-commitments";

// Copies the real route and changes just its path and limits, so every other rule under test is
// the real one. A scripted 1,200 ms reply is past the 400 ms write limit but inside the 10,000 ms
// model limit, and a 30,000 ms reply is past both.
AgencyRoute quickWorldCommitments() {
  AgencyRoute route = v09WorldCommitmentsRoute();
  route.pattern = kQuickWorldCommitments;
  route.readLimit = 400ms;
  route.writeLimit = 400ms;
  route.llmLimit = 10000ms;
  return route;
}

class AgencyRoutes : public ::testing::Test {
 protected:
  // Has to stay above the quick route's 10-second model limit; otherwise the test's own request
  // could give up before the desktop answers 502.
  AgencyRoutes() { srv.setReplyTimeout(20s); }

  // A body that does not parse comes back as a JSON string holding the raw text, so a failed
  // assertion still prints what arrived. Takes the body as text because the malformed cases cannot
  // be expressed as a Json value.
  std::pair<int, Json> call(const std::string& method, const std::string& path, const std::string& body = "") {
    const RawResponse r = srv.request(method, path, {{"Content-Type", "application/json"}}, body);
    Result<Json> doc = parseJson(r.body);
    return {r.status, doc.ok() ? std::move(doc).value() : Json(r.body)};
  }
  std::pair<int, Json> post(const std::string& path, const Json& body) { return call("POST", path, dumpJson(body)); }
  // The requests the day service received on a path (method and JSON body), in order.
  std::vector<Json> received(const std::string& path) const {
    std::vector<Json> seen;
    for (const Json& e : day.journal(path)) {
      const std::string& body = e["body"].get_ref<const std::string&>();
      // Reads arrive with an empty body, on which Json::parse would throw, so they are recorded
      // with a null body. Reads and writes share one list, which matters when a test indexes into
      // it.
      seen.push_back(
          {{"method", e["method"]}, {"target", e["target"]}, {"body", body.empty() ? Json() : Json::parse(body)}});
    }
    return seen;
  }
  // A test may call this repeatedly for the same path: the newest rule has to win, since the
  // refusal tests expect a different reply after each call.
  void script(const Json& rules) { day.setScenario({{"rules", rules}}); }

  // Must be declared before srv, whose initializer reads day.port(). Members are destroyed in
  // reverse order, so the desktop goes away before the day service it talks to.
  DaySim day;
  DesktopServer srv{{.dayPort = day.port(), .extraRoutes = [](RouteTable& table) {
                       const AgencyRoute quick = quickWorldCommitments();
                       // The route is captured by value because the handler is called long after
                       // this setup lambda and its local have ended.
                       table.add(kQuickWorldCommitments, [quick](Desktop& d, const Request& r, ReplyWriter& w) {
                         serveAgencyRoute(d, r, w, quick);
                       });
                     }}};
};

// Returns the first entry whose idKey member equals id, or null. The pointer leads into the list,
// so the document must outlive it. An entry lacking the key counts as having an empty id. The key
// need not be an id: one test searches by topic_cn.
const Json* findById(const Json& list, const char* idKey, const char* id) {
  for (const Json& entry : list) {
    if (entry.value(idKey, "") == id) return &entry;
  }
  return nullptr;
}

// Follows one choice still sealed and one already revealed through the same read, then checks that
// every way the day service can fail gives the page one identical answer.
TEST_F(AgencyRoutes, LivingAgencyReadsTheSealedPartnerView) {
  auto [status, got] = call("GET", std::string(kLivingAgency) + "?owner=me&x=1");
  ASSERT_EQ(status, 200) << got.dump();
  EXPECT_EQ(got["ok"], true);
  EXPECT_EQ(got["schema"], "phone.v09.living_agency.v1");
  EXPECT_EQ(got["llm_calls"], 0);
  // The same document is given under two names, so a page reading either one must see equal
  // content.
  EXPECT_EQ(got["living_agency"], got["data"]);
  const Json& data = got["data"];
  const Json* sealed = findById(data["blind_choices"], "choice_id", "bc-weekend");
  ASSERT_NE(sealed, nullptr);
  EXPECT_EQ((*sealed)["status"], "OPEN_SUBJECT_COMMITTED");
  EXPECT_EQ((*sealed)["seal_status"], "SEALED_UNTIL_PARTNER_SUBMITS");
  // While sealed, the companion's pick is null and its reasons are empty, yet the commitment hash
  // is present: proof that a choice was made without telling which. 64 characters is a SHA-256
  // digest of 32 bytes in hex.
  EXPECT_TRUE((*sealed)["subject_choice_id"].is_null());
  EXPECT_EQ((*sealed)["subject_reasons"], Json::array());
  EXPECT_EQ((*sealed)["subject_commit_sha256"].get<std::string>().size(), 64u);
  const Json* revealed = findById(data["blind_choices"], "choice_id", "bc-rainy");
  ASSERT_NE(revealed, nullptr);
  EXPECT_EQ((*revealed)["subject_reasons"], Json({"雨声配电影刚好"}));
  EXPECT_EQ(findById(data["blind_choices"], "choice_id", "bc-diary"), nullptr);
  // The summary has to agree with the list the page sees: bc-weekend and bc-rainy make 2, with
  // bc-diary left out of both.
  EXPECT_EQ(data["summary"]["blind_choice_count"], 2);
  EXPECT_EQ(data["growth_stances"].size(), 1u);
  EXPECT_EQ(data["ranked_capability_gaps"].size(), 2u) << "the cluster with only private attempts is gone";
  for (const char* key : {"affection_score", "private_notes", "affinity", "hidden_count", "private_note"}) {
    EXPECT_FALSE(hasMemberNamed(got, key)) << key;
  }

  const std::vector<Json> reads = received(kPhoneLivingAgency);
  // Counted before the loop below, which sends further reads to the same path.
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0]["target"], kPhoneLivingAgency) << "the page's query is not passed on";

  // A missing route with an empty body, a 404 with an empty object and a 500 with a JSON refusal
  // must look the same to the page: status 200 with unavailable set. The whole reply is compared,
  // so an extra member passed through from the day service would fail too.
  for (const Json& rule : {Json{{"path", kPhoneLivingAgency}, {"status", 404}, {"text", ""}},
                           Json{{"path", kPhoneLivingAgency}, {"status", 404}, {"json", Json::object()}},
                           Json{{"path", kPhoneLivingAgency}, {"status", 500}, {"json", {{"ok", false}}}}}) {
    SCOPED_TRACE(rule.dump());
    script({rule});
    EXPECT_EQ(call("GET", kLivingAgency), (std::pair<int, Json>{200,
                                                                {{"ok", false},
                                                                 {"unavailable", true},
                                                                 {"supported", false},
                                                                 {"reason", kLivingAgencyDown},
                                                                 {"llm_calls", 0}}}));
  }
  // With no service listening there is not even a status to translate, and the reason is still the
  // same text.
  day.stop();
  EXPECT_EQ(call("GET", kLivingAgency).second["reason"], kLivingAgencyDown);
}

// Covers each kind of rebuilding at once: text is trimmed, "7" becomes the number 7, an option's
// id and label become option_id and label_cn, a plain string option stays as it is, and the page's
// own operation key, partner_side and the empty prompt_cn do not get through.
TEST_F(AgencyRoutes, LivingAgencyPostsExactlyTheRebuiltAction) {
  const Json body = Json::parse(R"({
    "action": " open_blind_choice ", "topic_cn": " 周末去哪儿 ", "options": ["海边", {"id": "tea", "label": "在家泡茶"}],
    "operation_key": "page-key", "expected_revision": "7", "partner_side": "x", "prompt_cn": ""})");
  auto [status, got] = post(kLivingAgency, body);
  ASSERT_EQ(status, 200) << got.dump();
  EXPECT_EQ(got["action"], "open_blind_choice");
  EXPECT_EQ(got["command_status"], "accepted");
  ASSERT_TRUE(got["receipt"].is_object());
  EXPECT_FALSE(got["receipt"].contains("operation_key"));
  EXPECT_EQ(got["receipt"]["blind_choice"]["status"], "OPEN_AWAITING_BOTH");

  const std::vector<Json> posts = received(kPhoneLivingAgency);
  ASSERT_EQ(posts.size(), 1u);
  Json sent = posts[0]["body"];
  const std::string key = sent["operation_key"];
  // The key differs on each request, so its shape is checked here and it is then removed; what
  // remains can be compared exactly, which also catches members that should have been dropped.
  EXPECT_TRUE(std::regex_match(key, std::regex(R"(desk-v09-la-\d{13}-[0-9a-f]{20})"))) << key;
  sent.erase("operation_key");
  EXPECT_EQ(sent, Json::parse(R"({"action": "open_blind_choice", "topic_cn": "周末去哪儿", "expected_revision": 7,
                                  "options": ["海边", {"option_id": "tea", "label_cn": "在家泡茶"}]})"));

  const Json after = call("GET", kLivingAgency).second;
  EXPECT_NE(findById(after["data"]["active_blind_choices"], "topic_cn", "周末去哪儿"), nullptr)
      << "the opened choice appears";
}

// Runs every refusal twice, with the day service up and then stopped. Equal answers in both
// rounds, together with an empty journal, show that the desktop decides these cases by itself.
TEST_F(AgencyRoutes, BadWritesAreAnsweredBeforeTheDayServiceIsAsked) {
  // Counts the enclosing object as a level: deep(33) wraps the 1 in 32 lists, and the object
  // around them makes 33. The expected INVALID_FIELDS, not BAD_JSON, shows that the body was
  // parsed and refused by a later check.
  const auto deep = [](int levels) {
    std::string value = "1";
    for (int i = 1; i < levels; ++i) value = "[" + value + "]";
    return R"({"action": "register_unformed_topic", "topic_cn": "养猫", "deep": )" + value + "}";
  };
  // The padding alone is 65,536 bytes and the text around it adds 26, so the body is 65,562 bytes
  // long.
  const std::string big = R"({"action": "x", "pad": ")" + std::string(65536, 'p') + R"("})";
  // Each reply holds just the members worth checking, not the whole answer. Some rows also pin
  // down details: the forbidden key is found inside a list and reported in lower case although
  // sent as "Owner", and the pressure row gets 409 for its demand although its action also starts
  // with partner_.
  const struct {
    const char* name;
    std::string body;
    int status;
    Json reply;
  } cases[] = {
      {"empty", "", 400, {{"reason_code", "BAD_JSON"}}},
      {"a list", "[1]", 400, {{"reason_code", "BAD_JSON"}}},
      {"trailing data", R"({"action": "x"} {})", 400, {{"reason_code", "BAD_JSON"}}},
      {"over 65,536 bytes", big, 400, {{"reason_code", "BAD_JSON"}}},
      {"33 levels reach the guard", deep(33), 400, {{"reason_code", "INVALID_FIELDS"}}},
      {"a padded key",
       R"({" action": "open_blind_choice"})",
       400,
       {{"error", "INVALID_FIELDS"},
        {"reason", "INVALID_FIELDS"},
        {"reason_code", "INVALID_FIELDS"},
        {"llm_calls", 0}}},
      {"a forbidden key deep down",
       R"({"action": "open_blind_choice", "x": [{"y": {"Owner": 1}}]})",
       400,
       {{"reason_code", "FORBIDDEN_CLIENT_KEY"}, {"field", "owner"}}},
      {"erasing reservations",
       R"({"action": "x", "clear_reservations": true, "uid": 1})",
       409,
       {{"reason_code", "SYCOPHANTIC_REASON_ERASURE_FORBIDDEN"}}},
      {"the companion's step",
       R"({"action": "reveal_blind_choice", "choice_id": "bc-1"})",
       403,
       {{"reason_code", "FORBIDDEN_PARTNER_ACTION"}}},
      {"pressure",
       R"({"action": "partner_persuade_stance", "demand_agree": true})",
       409,
       {{"reason_code", "COERCION_NOT_PERSUASION"}}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (round == 0 ? "" : ", day service down"));
      const auto [status, got] = call("POST", kLivingAgency, c.body);
      EXPECT_EQ(status, c.status) << got.dump();
      EXPECT_EQ(got["ok"], false);
      EXPECT_EQ(got["llm_calls"], 0);
      for (const auto& [key, value] : c.reply.items()) EXPECT_EQ(got[key], value) << key;
    }
    EXPECT_TRUE(received(kPhoneLivingAgency).empty()) << "nothing refused is sent";
    // Runs at the end of both rounds, so it is called a second time on a service already stopped.
    // The journal stays readable after the stop, which the second round's check needs.
    day.stop();
  }
  const Json wellFormed = {{"action", "register_unformed_topic"}, {"topic_cn", "养猫"}};
  // The counterpart to the refusals: an acceptable write gets past the desktop's checks and only
  // then meets the stopped service.
  EXPECT_EQ(post(kLivingAgency, wellFormed).second["unavailable"], true);

  const auto [status, got] = call("PUT", kLivingAgency, "{}");
  EXPECT_EQ(status, 405);
  EXPECT_EQ(got, Json({{"ok", false},
                       {"error", "METHOD_NOT_ALLOWED"},
                       {"reason", "METHOD_NOT_ALLOWED"},
                       {"reason_code", "METHOD_NOT_ALLOWED"},
                       {"llm_calls", 0}}));
}

TEST_F(AgencyRoutes, RefusalsOfTheDayServiceReachThePageRedacted) {
  const Json topic = {{"action", "register_unformed_topic"}, {"topic_cn", "养猫"}};
  // Scripts one answer of the day service to a write, then sends the same well-formed topic, so
  // the differences between results come from the scripted status and body alone.
  const auto refusedWith = [&](int status, const Json& reply) {
    script({{{"method", "POST"}, {"path", kPhoneLivingAgency}, {"status", status}, {"json", reply}}});
    return post(kLivingAgency, topic);
  };
  const auto [conflict, redacted] = refusedWith(
      409,
      {{"ok", false}, {"reason", "token Bearer abcdef123 was refused"}, {"reason_code", "OPERATION_KEY_CONFLICT"}});
  EXPECT_EQ(conflict, 409);
  // Only the credential after "Bearer" is replaced; the rest of the sentence, the status and the
  // reason code reach the page unchanged.
  EXPECT_EQ(redacted["reason"], "token Bearer [REDACTED] was refused");
  EXPECT_EQ(redacted["reason_code"], "OPERATION_KEY_CONFLICT");

  // The status decides along with the code: llm_unconfigured passes through with 503, while the
  // same body with 500 is treated as a failed service and becomes unavailable.
  const auto [unconfigured, passed] = refusedWith(503, {{"ok", false}, {"reason_code", "llm_unconfigured"}});
  EXPECT_EQ(unconfigured, 503);
  EXPECT_EQ(passed["reason_code"], "llm_unconfigured");
  EXPECT_EQ(refusedWith(500, {{"ok", false}, {"reason_code", "llm_unconfigured"}}).second["unavailable"], true);

  const auto [noOk, refusal] = refusedWith(409, {{"reason_code", "PARTNER_ALREADY_COMMITTED"}});
  EXPECT_EQ(noOk, 409) << "a refusal without ok is still a refusal";
  EXPECT_EQ(refusal["ok"], false);
  // When the day service leaves ok out, it is filled in from the outcome: false for the 409 above,
  // true for this 200. The bare object is also offered both at the top level and under data.
  const auto [plain, envelope] = refusedWith(200, {{"accepted", true}});
  EXPECT_EQ(plain, 200);
  EXPECT_EQ(envelope["ok"], true);
  EXPECT_EQ(envelope["accepted"], true);
  EXPECT_EQ(envelope["data"]["accepted"], true);
}

TEST_F(AgencyRoutes, WorldCommitmentsShowsTheBridgesHostAndKeepsReservations) {
  const Json first = call("GET", kWorldCommitments).second;
  EXPECT_EQ(first["schema"], "phone.v09.world_commitments.v1");
  const Json& status = first["data"]["llm_generator_status"];
  EXPECT_EQ(status["endpoint_host"], "llm.stand-in.local:8443");
  EXPECT_EQ(status["api_key_present"], true);
  EXPECT_FALSE(status.contains("api_key"));
  // Searches the whole serialized reply, so credentials would be found under any member name or
  // inside a longer string.
  EXPECT_EQ(first.dump().find("hunter2"), std::string::npos);
  EXPECT_EQ(first.dump().find("sk-standin"), std::string::npos);
  EXPECT_EQ(findById(first["data"]["venue_notices"], "notice_id", "vn-delay"), nullptr);
  EXPECT_NE(findById(first["data"]["commitments"], "commitment_id", "cm-bread"), nullptr);
  EXPECT_EQ(findById(first["data"]["commitments"], "commitment_id", "cm-diary"), nullptr);

  // The page's names differ from the day service's: item_name_cn is sent as title_cn and due_at as
  // arrival_due_at, with "24" turned into 24. The expected_revision is dropped here, whereas the
  // living-agency write above keeps it.
  const Json reservation = Json::parse(R"({"action": "place_partner_reservation", "item_name_cn": "遮阳帽",
    "hold_hours": "24", "due_at": "2024-05-03T10:00:00+08:00", "expected_revision": 3, "commitment_id": "cm-hat"})");
  const auto [posted, reply] = post(kWorldCommitments, reservation);
  ASSERT_EQ(posted, 200) << reply.dump();
  EXPECT_EQ(reply["llm_calls"], 0);
  EXPECT_FALSE(reply.contains("model_name"));
  const std::vector<Json> posts = received(kPhoneWorldCommitments);
  // The first entry is the read at the top of this test, so the write is at index 1.
  ASSERT_EQ(posts.size(), 2u);
  Json sent = posts[1]["body"];
  EXPECT_TRUE(
      std::regex_match(sent["operation_key"].get<std::string>(), std::regex(R"(desk-v09-wc-\d{13}-[0-9a-f]{20})")));
  sent.erase("operation_key");
  EXPECT_EQ(sent, Json::parse(R"({"action": "place_partner_reservation", "title_cn": "遮阳帽", "hold_hours": 24,
                                  "arrival_due_at": "2024-05-03T10:00:00+08:00", "commitment_id": "cm-hat"})"));
  const Json after = call("GET", kWorldCommitments).second;
  EXPECT_NE(findById(after["data"]["commitments"], "commitment_id", "cm-hat"), nullptr) << "the reservation is held";
}

// The time limit depends on the body, not just the route: the same action on the same path waits
// longer when generation_mode is "llm".
TEST_F(AgencyRoutes, ARestockByTheModelGetsTheLongerLimit) {
  const Json restock = {
      {"action", "operator_generate_shop_arrivals"}, {"store_id", "corner-shop"}, {"generation_mode", "llm"}};
  const auto [status, reply] = post(kWorldCommitments, restock);
  ASSERT_EQ(status, 200) << reply.dump();
  EXPECT_EQ(reply["llm_calls"], 1);
  EXPECT_EQ(reply["model_name"], "stand-in-model");
  EXPECT_EQ(reply["usage"]["total_tokens"], 508);
  EXPECT_EQ(reply["generation_mode"], "llm");
  EXPECT_EQ(reply["receipt"]["registered_items"].size(), 2u);
  // The model's work is reported on the envelope, with 1 call, while the view nested under data
  // keeps its own count of 0.
  EXPECT_EQ(reply["data"]["llm_calls"], 0);

  // Slower than a plain write may take, well within the model's limit.
  const Json slowReply = {{"ok", true}, {"data", {{"restocked", true}}}};
  script({{{"method", "POST"}, {"path", kPhoneWorldCommitments}, {"delay_ms", 1200}, {"json", slowReply}}});
  EXPECT_EQ(post(kQuickWorldCommitments, restock).second["data"]["restocked"], true);
  // Changes the mode and nothing else. The same 1,200 ms reply now runs into the 400 ms write
  // limit, so the page is told the module is unavailable.
  Json offline = restock;
  offline["generation_mode"] = "offline";
  EXPECT_EQ(post(kQuickWorldCommitments, offline).second["unavailable"], true);

  // Outlasts the model limit as well, so this step waits about ten seconds. A model timeout is
  // reported as a 502 with its own code and advice, unlike the 200 with unavailable that a plain
  // write gets.
  script({{{"method", "POST"}, {"path", kPhoneWorldCommitments}, {"delay_ms", 30000}, {"json", slowReply}}});
  const auto [timedOut, failed] = post(kQuickWorldCommitments, restock);
  EXPECT_EQ(timedOut, 502);
  EXPECT_EQ(failed["reason_code"], "LLM_GENERATION_FAILED");
  EXPECT_EQ(failed["detail"], "外接大模型响应超时，请稍后重试或检查模型服务连通性");
}

}  // namespace
}  // namespace velkin
