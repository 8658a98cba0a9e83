// /api/v07/proactive over HTTP against the stand-in day service: each case is the stored
// settings, a scenario, one request, the reply and what reached the day service, in order.
#include "conversation/profile/proactive_config.h"
#include "common/files.h"
#include "common/text.h"
#include "partner_route_test.h"
#include "support/raw_http.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velkin {
namespace {

constexpr const char* kRoute = "/api/v07/proactive";
constexpr const char* kAck = "/api/phone/outbound/ack";
constexpr const char* kEcology = "/api/phone/v03/ecology";

// One upstream POST: its path and JSON body.
using Post = std::pair<std::string, Json>;

// posts holds the POSTs of this one request in the order they reached the day service; GETs are
// left out, so the tables don't pin the route's reads.
struct Exchange {
  int status = 0;
  Json reply;
  std::vector<Post> posts;
};

// The acknowledgement a case expects. The operation key joins action and item, so ack("ack_read",
// "m1") expects desk_ack_read_m1. The id goes in unchanged here, which is why the claim of
// "out_a/b c" spells its post out: in the route's key the slash and the space become underscores.
Post ack(const char* action, const char* itemID, const char* kind = "proactive_outreach") {
  return {kAck, {{"action", action},
                 {"item_id", itemID},
                 {"item_kind", kind},
                 {"operation_key", std::string("desk_") + action + "_" + itemID}}};
}
// key is the name of the field that carries the id, record_id or outbound_id.
Post ecologyRead(const char* key, const char* recordID) {
  return {kEcology, {{"action", "ack_outbound_read"}, {key, recordID}}};
}

// A rule that answers once, then retires.
Json once(Json rule) {
  rule["times"] = 1;
  return rule;
}

class ProactiveRoute : public PartnerRouteTest {
 protected:
  // Saves known settings: enabled, quiet until 07:30. The cases of a loop share one app folder, so
  // each starts with this to drop what the one before saved. ASSERT_TRUE needs a void function and
  // leaves just this helper, not the calling test.
  void store(std::vector<std::string> dismissed = {}, const char* start = "23:30") {
    ASSERT_TRUE(saveProactiveConfig(srv.appDir(), true, start, "07:30", std::move(dismissed)));
  }
  // Reads from disk, so a test can tell what was really saved from what the reply claims.
  ProactiveConfig stored() { return loadProactiveConfig(srv.appDir()); }

  // Scenario and port are set on each call, so an offline case leaves nothing behind for the next
  // one. Both are shared by the whole fixture, so calls must not overlap.
  Exchange send(const char* method, const std::string& body, const Json& scenario = Json::object(),
                bool offline = false) {
    sim.setScenario(scenario);
    srv.setDayPort(offline ? closedLoopbackPort() : sim.port());
    // The journal keeps growing across calls. If it holds 5 entries now, this request's own begin
    // at index 5.
    const std::size_t before = sim.journal().size();
    const RawResponse raw = srv.request(method, kRoute, {{"Content-Type", "application/json"}}, body);
    // With exceptions turned off, a body that isn't JSON parses to a discarded value instead of
    // throwing here.
    Exchange got{raw.status, Json::parse(raw.body, nullptr, false), {}};
    const std::vector<Json> journal = sim.journal();
    for (std::size_t i = before; i < journal.size(); ++i) {
      if (journal[i]["method"] != "POST") continue;
      got.posts.emplace_back(journal[i]["path"], Json::parse(journal[i]["body"].get<std::string>(), nullptr, false));
    }
    return got;
  }

  // Both settings files hold the same bytes.
  void expectFilesAgree() {
    const FileRead current = readFile(proactiveConfigPath(srv.appDir()));
    const FileRead legacy = readFile(legacyProactiveConfigPath(srv.appDir()));
    // Both reads must succeed first; two failed ones could otherwise pass as equal.
    ASSERT_TRUE(current.ok() && legacy.ok());
    EXPECT_EQ(current.bytes, legacy.bytes);
  }
};

// The status in the body decides the steps. UNREAD or no status sends ack_delivered and then
// ack_read; READ or DELIVERED sends ack_read alone, and " read " counts as READ. The item is
// item_id, or else the ping id, less its prefix: outbox:m1 is item m1 of kind proactive_outreach,
// outbox-deferred:q2 is item q2 of kind deferred_reply_ready.
TEST_F(ProactiveRoute, DismissalsAndAcknowledgementsReachTheDayServiceInOrder) {
  const Json readAnswer = {{"ok", true}, {"data", {{"item_status", "READ"}}}};
  struct Case {
    const char* name;
    std::string body;
    Json scene;
    bool offline;
    std::vector<std::string> stored;  // dismissed_ids afterwards
    std::vector<Post> posts;
    Json outboundAck;  // null: none in the reply
  };
  // steps lists what was tried, not what succeeded: an ack_read answered with 500 is still listed
  // while item_status stays DELIVERED. When the outbox doesn't know the item, as with eco-7, the
  // route turns to the ecology by record_id and, after ok false, by outbound_id; those posts are
  // not counted as steps. A claim adds nothing to dismissed_ids, whereas a dismissal is stored
  // even with the port closed.
  const std::vector<Case> cases = {
      {"unread: delivered, then read",
       R"({"action":"dismiss","ping_id":"outbox:m1","item_id":"m1","item_kind":"proactive_outreach","status":"UNREAD"})",
       phoneScenario({phoneRule("POST", kAck, 200, readAnswer)}), false, {"outbox:m1"},
       {ack("ack_delivered", "m1"), ack("ack_read", "m1")},
       {{"ok", true}, {"item_id", "m1"}, {"item_kind", "proactive_outreach"}, {"action", "dismiss"},
        {"item_status", "READ"}, {"http_status", 200}, {"steps", {"ack_delivered", "ack_read"}}}},
      {"already read: only read", R"({"action":"dismiss","ping_id":"outbox:m1","status":" read "})",
       phoneScenario({phoneRule("POST", kAck, 200, readAnswer)}), false, {"outbox:m1"}, {ack("ack_read", "m1")},
       {{"ok", true}, {"item_id", "m1"}, {"item_kind", "proactive_outreach"}, {"action", "dismiss"},
        {"item_status", "READ"}, {"http_status", 200}, {"steps", {"ack_read"}}}},
      {"the stand-in's own record", R"({"action":"ack","ping_id":"outbox:ob-care-1"})", Json::object(), false,
       {"outbox:ob-care-1"}, {ack("ack_delivered", "ob-care-1"), ack("ack_read", "ob-care-1")},
       {{"ok", true}, {"item_id", "ob-care-1"}, {"item_kind", "proactive_outreach"}, {"action", "ack"},
        {"item_status", "READ"}, {"http_status", 200}, {"steps", {"ack_delivered", "ack_read"}}}},
      {"bare 404: the ecology's record, by record_id then outbound_id", R"({"action":"dismiss","id":"outbox:eco-7"})",
       phoneScenario({once(phoneRule("POST", kEcology, 200, {{"ok", false}}))}), false,
       {"outbox:eco-7"},
       {ack("ack_delivered", "eco-7"), ecologyRead("record_id", "eco-7"), ecologyRead("outbound_id", "eco-7")},
       {{"ok", true}, {"item_id", "eco-7"}, {"item_kind", "proactive_outreach"}, {"action", "dismiss"},
        {"item_status", ""}, {"http_status", 200}, {"steps", {"ack_delivered"}}}},
      {"read fails after delivered: the delivered answer stands", R"({"action":"dismiss","ping_id":"outbox:m2"})",
       phoneScenario({once(phoneRule("POST", kAck, 200, {{"ok", true}, {"data", {{"item_status", "DELIVERED"}}}})),
                      phoneRule("POST", kAck, 500, {{"ok", false}})}),
       false, {"outbox:m2"}, {ack("ack_delivered", "m2"), ack("ack_read", "m2")},
       {{"ok", true}, {"item_id", "m2"}, {"item_kind", "proactive_outreach"}, {"action", "dismiss"},
        {"item_status", "DELIVERED"}, {"http_status", 200}, {"steps", {"ack_delivered", "ack_read"}}}},
      {"ready reply: only stored", R"({"action":"dismiss","ping_id":"ready-reply-q1"})", Json::object(), false,
       {"ready-reply-q1"}, {}, nullptr},
      {"ecology ping: stored and read-acknowledged", R"({"action":"ack","ping_id":"eco:r9"})", Json::object(), false,
       {"eco:r9"}, {ecologyRead("record_id", "r9")}, nullptr},
      {"a desk note claimed: nothing", R"({"action":"claim","ping_id":"note:n1"})", Json::object(), false, {}, {},
       nullptr},
      {"deferred item, canonical id added", R"({"action":" DISMISS ","ping_id":"p-1","item_id":"outbox-deferred:q2","status":"DELIVERED"})",
       phoneScenario({phoneRule("POST", kAck, 200, readAnswer)}), false, {"p-1", "outbox-deferred:q2"},
       {ack("ack_read", "q2", "deferred_reply_ready")},
       {{"ok", true}, {"item_id", "q2"}, {"item_kind", "deferred_reply_ready"}, {"action", "dismiss"},
        {"item_status", "READ"}, {"http_status", 200}, {"steps", {"ack_read"}}}},
      {"port closed: stored only", R"({"action":"dismiss","ping_id":"outbox:m1"})", Json::object(), true,
       {"outbox:m1"}, {}, nullptr},
      {"transport receipt passed on, claim stores nothing",
       R"({"action":"claim","item_id":"out_a/b c","transport_receipt_id":" rc-1 "})",
       phoneScenario({phoneRule("POST", kAck, 200, {{"ok", true}, {"status", "CLAIMED"}})}), false, {},
       {{kAck, {{"action", "claim"}, {"item_id", "out_a/b c"}, {"item_kind", "proactive_outreach"},
                {"operation_key", "desk_claim_out_a_b_c"}, {"transport_receipt_id", "rc-1"}}}},
       {{"ok", true}, {"item_id", "out_a/b c"}, {"item_kind", "proactive_outreach"}, {"action", "claim"},
        {"item_status", ""}, {"http_status", 200}, {"steps", {"claim"}}}},
  };
  for (const Case& c : cases) {
    store();
    const Exchange got = send("POST", c.body, c.scene, c.offline);
    EXPECT_EQ(got.status, 200) << c.name;
    EXPECT_EQ(got.reply["ok"], true) << c.name << got.reply;
    EXPECT_EQ(got.reply["config"]["dismissed_ids"], Json(c.stored)) << c.name;
    EXPECT_EQ(stored().dismissedIDs, c.stored) << c.name;
    EXPECT_EQ(got.posts, c.posts) << c.name;
    // got is const, so the key is looked for before it is read. An absent outbound_ack becomes
    // null, which the table writes as nullptr.
    EXPECT_EQ(got.reply.contains("outbound_ack") ? got.reply["outbound_ack"] : Json(), c.outboundAck) << c.name;
    expectFilesAgree();
  }
}

TEST_F(ProactiveRoute, BadBodiesAndOtherMethodsAreRefused) {
  const Json badJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  struct Case {
    const char* method;
    std::string body;
    int status;
    Json reply;
  };
  // A wrong type spoils the whole body: enabled as "yes" is refused, not skipped. So is a second
  // object after a valid first one. The long body is well-formed JSON of 16,414 bytes, so nothing
  // but its length can be the reason for the 400.
  const std::vector<Case> cases = {
      {"POST", "", 400, badJSON},
      {"POST", "  [1]", 400, badJSON},
      {"POST", R"({"enabled":"yes"})", 400, badJSON},
      {"POST", R"({"action":"dismiss"} {})", 400, badJSON},
      {"POST", R"({"ping_id":")" + std::string(16400, 'x') + R"("})", 400, badJSON},
      {"PUT", "{}", 405, {{"ok", false}, {"error", "METHOD_NOT_ALLOWED"}, {"reason", "仅支持 GET 或 POST 请求"}}},
  };
  // Stored once, outside the loop, so the check after it shows that none of the refused requests
  // touched the settings.
  store({"kept"});
  for (const Case& c : cases) {
    const Exchange got = send(c.method, c.body);
    EXPECT_EQ(got.status, c.status) << c.body.substr(0, 40);
    EXPECT_EQ(got.reply, c.reply) << c.body.substr(0, 40);
    EXPECT_TRUE(got.posts.empty()) << c.body.substr(0, 40);
  }
  EXPECT_EQ(stored().dismissedIDs, std::vector<std::string>{"kept"});
  const Exchange status = send("GET", "");
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.reply["ok"], true);
  EXPECT_EQ(status.reply["config"]["dismissed_ids"], Json::array({"kept"}));
}

TEST_F(ProactiveRoute, SettingsUpdatesKeepTheDayServicesQuietHoursInStep) {
  struct Case {
    const char* body;
    const char* start;  // stored afterwards
    const char* end;
    bool enabled;
    bool mirrored;
  };
  // "7" is read as 07:00 and " 6:5 " as 06:05. 24:00 is not accepted, so the stored 23:30 stays,
  // while the good fields beside it still apply. A null or blank field changes nothing, and a
  // request that changes nothing sends no post. The action may be left out.
  for (const Case& c : {Case{R"({"action":"config","quiet_start":"7"})", "07:00", "07:30", true, true},
                        Case{"{}", "23:30", "07:30", true, false},
                        Case{R"({"quiet_start":"24:00","quiet_end":" 6:5 ","enabled":false})", "23:30", "06:05",
                             false, true},
                        Case{R"({"enabled":null,"quiet_start":"  "})", "23:30", "07:30", true, false}}) {
    store();
    const Exchange got = send("POST", c.body);
    EXPECT_EQ(got.status, 200) << c.body;
    EXPECT_EQ(got.reply, (Json{{"ok", true},
                               {"config",
                                {{"enabled", c.enabled},
                                 {"quiet_start", c.start},
                                 {"quiet_end", c.end},
                                 {"dismissed_ids", Json::array()}}}}))
        << c.body;
    const ProactiveConfig cfg = stored();
    EXPECT_EQ(cfg.quietStart, c.start) << c.body;
    EXPECT_EQ(cfg.enabled, c.enabled) << c.body;
    // The mirror carries both ends of the window even when one was sent: the first case posts
    // 07:00 together with the stored 07:30.
    const std::vector<Post> mirror = {
        {kEcology, {{"action", "configure_outbound_quota"}, {"quiet_start_hhmm", c.start}, {"quiet_end_hhmm", c.end}}}};
    EXPECT_EQ(got.posts, c.mirrored ? mirror : std::vector<Post>{}) << c.body;
    expectFilesAgree();
  }
}

TEST_F(ProactiveRoute, TheTestPingIsSetAtTheCompanionsPlace) {
  struct Case {
    Json scene;
    bool offline;
    const char* place;
  };
  // The blank label must be passed over for the name. With the port closed there is no world to
  // read, and the ping uses a fixed place instead.
  const Json world = {{"ok", true}, {"data", {{"location", {{"label", " "}, {"name", "海边书店"}}}}}};
  for (const Case& c : {Case{phoneScenario({phoneRule("GET", "/api/phone/world", 200, world)}), false, "海边书店"},
                        Case{Json::object(), true, "屋里窗边"}}) {
    store();
    const Exchange got = send("POST", R"({"action":"test_ping"})", c.scene, c.offline);
    ASSERT_EQ(got.status, 200);
    const Json& ping = got.reply["pending_ping"];
    EXPECT_EQ(got.reply["ok"], true);
    EXPECT_TRUE(startsWith(ping["id"].get<std::string>(), "test-")) << ping;
    EXPECT_EQ(ping["kind"], "test_ping");
    // Just the ending is compared, which leaves the words in front of it free.
    EXPECT_TRUE(endsWith(ping["title"].get<std::string>(), std::string("刚在") + c.place + "停下手头的事")) << ping;
    EXPECT_NE(ping["body"].get<std::string>().find(c.place), std::string::npos) << ping;
    EXPECT_EQ(ping["reply_prompt"], std::string("我刚忙完，今天在") + c.place + "过得怎么样？");
    EXPECT_TRUE(endsWith(ping["at"].get<std::string>(), "Z")) << ping;
    EXPECT_TRUE(got.posts.empty());
  }
}

// Both kinds of worker read, change and write the same settings file. If two updates overlapped,
// the later write would wipe out the earlier one, and a dismissal would be gone from the count at
// the end.
TEST_F(ProactiveRoute, ConcurrentDismissalsAndQuotaSavesAllStay) {
  store();
  // Set once before the threads start. The workers call srv.request directly, because send() would
  // change the shared scenario and port under one another.
  srv.setDayPort(closedLoopbackPort());
  std::vector<std::thread> workers;
  for (int i = 0; i < 20; ++i) {
    workers.emplace_back([this, i] {
      const RawResponse r = srv.request("POST", kRoute, {{"Content-Type", "application/json"}},
                                        R"({"action":"dismiss","ping_id":"letter:l-)" + std::to_string(i) + R"("})");
      EXPECT_EQ(r.status, 200);
    });
    workers.emplace_back([this, i] {
      (void)updateProactiveConfig(srv.appDir(), [i](ProactiveConfig& cfg) { cfg.quietEnd = fmt::format("06:{:02}", i); });
    });
  }
  for (std::thread& t : workers) t.join();
  const ProactiveConfig cfg = stored();
  EXPECT_EQ(cfg.dismissedIDs.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    // The size alone would accept one id stored twice beside one lost, so each id must appear
    // exactly once. The quiet end depends on which update ran last and is not checked.
    EXPECT_EQ(std::count(cfg.dismissedIDs.begin(), cfg.dismissedIDs.end(), "letter:l-" + std::to_string(i)), 1) << i;
  }
  expectFilesAgree();
}

// The store keeps the newest 120 ids. With n-0 to n-119 saved, dismissing n-120 makes 121: the
// reply lists them all, from n-0, while the file drops the oldest and runs from n-1 to n-120.
TEST_F(ProactiveRoute, TheReplyListsEveryDismissalTheStoreCuts) {
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i) ids.push_back("n-" + std::to_string(i));
  store(ids);
  const Exchange got = send("POST", R"({"action":"dismiss","ping_id":"n-120"})", Json::object(), true);
  ASSERT_EQ(got.reply["config"]["dismissed_ids"].size(), 121u);
  EXPECT_EQ(got.reply["config"]["dismissed_ids"][0], "n-0");
  const ProactiveConfig cfg = stored();
  ASSERT_EQ(cfg.dismissedIDs.size(), 120u);
  EXPECT_EQ(cfg.dismissedIDs.front(), "n-1");
  EXPECT_EQ(cfg.dismissedIDs.back(), "n-120");
}

TEST_F(ProactiveRoute, AFailedSettingsWriteIsNotReportedAsSaved) {
  store({"kept"});
  // A folder where the current file goes: the write fails, for root as well.
  ASSERT_TRUE(removeFile(proactiveConfigPath(srv.appDir())).ok());
  ASSERT_TRUE(makeDirs(proactiveConfigPath(srv.appDir())).ok());
  const Json refused = {{"ok", false}, {"error", "SETTINGS_WRITE_FAILED"}, {"reason", "SETTINGS_WRITE_FAILED"}};
  // One settings change and one dismissal, since both have to save. A failed write still answers
  // 200; ok false and the error tell the caller, and config shows the old quiet start and
  // dismissals, not the values just sent.
  for (const char* body : {R"({"quiet_start":"08:00"})", R"({"action":"dismiss","ping_id":"outbox:ob-care-1"})"}) {
    const Exchange got = send("POST", body);
    EXPECT_EQ(got.status, 200) << body;
    EXPECT_EQ(got.reply["ok"], false) << body;
    EXPECT_EQ(got.reply["error"], refused["error"]) << body;
    EXPECT_EQ(got.reply["reason"], refused["reason"]) << body;
    EXPECT_EQ(got.reply["config"]["quiet_start"], "23:30") << body;
    EXPECT_EQ(got.reply["config"]["dismissed_ids"], Json::array({"kept"})) << body;
  }
  // The acknowledgement still ran and is reported.
  const Exchange again = send("POST", R"({"action":"dismiss","ping_id":"outbox:ob-care-1","status":"READ"})");
  EXPECT_EQ(again.reply["outbound_ack"]["steps"], Json::array({"ack_read"}));
}

}  // namespace
}  // namespace velkin
