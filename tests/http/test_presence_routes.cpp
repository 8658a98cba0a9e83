// The talk presence and the day story over HTTP against the stand-in day service: the offline
// card, the card from the stand-in's documents, failed and late reads, and the day story's
// available and unavailable replies.
#include "living/kit/privacy_filter.h"
#include "support/partner_exchange.h"
#include "support/raw_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace velkin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPresence = "/api/v07/talk-presence";
constexpr const char* kStory = "/api/v07/day-story";

// The whole refusal body, compared with ==, so an extra or missing field fails the test as well as
// a wrong one.
const Json kOnlyGet = {{"ok", false}, {"error", "METHOD_NOT_ALLOWED"}, {"reason", "仅支持 GET 请求"}};

// Builds a scenario from rules plus optional settings. A `rules` entry already in settings is
// replaced. The rules are pushed one by one in the order given, so a single rule still ends up
// inside an array of one.
Json scenario(std::initializer_list<Json> rules, Json settings = Json::object()) {
  settings["rules"] = Json::array();
  for (const Json& rule : rules) settings["rules"].push_back(rule);
  return settings;
}

// Walks the reply depth first and stops at the first object key the partner filter counts as
// private. Arrays are entered too, so a key inside an element of data.story_items is found.
// Strings, numbers and null give false: key names are judged, not the text stored under them.
bool holdsPrivateKey(const Json& value) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (isSubjectPrivateKeyForPartner(key) || holdsPrivateKey(member)) return true;
    }
  }
  if (value.is_array()) {
    for (const Json& element : value) {
      if (holdsPrivateKey(element)) return true;
    }
  }
  return false;
}

class PresenceRoutes : public ::testing::Test {
 protected:
  PartnerExchange get(const char* route, const Json& scene = Json::object(), bool offline = false) {
    return partnerExchange(srv, sim, scene, offline, "GET", route, "");
  }

  // Must stay declared before srv, whose initializer reads sim.port(). Members are destroyed in
  // reverse order, so the desktop server also goes first, while the service it talks to still
  // exists.
  DaySim sim;
  // Noon on the outreach's clock: outside the reminders' quiet hours whenever the test runs.
  DesktopServer srv{{.dayPort = sim.port(),
                     .layOutBackend = true,
                     .outreachClock = {.now = {}, .localMinuteOfDay = [] { return 12 * 60; }}}};
};

TEST_F(PresenceRoutes, WithThePortClosedTheCardIsOfflineWithTheLocalQuestionAsPing) {
  const PartnerExchange got = get(kPresence, Json::object(), true);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.reply["availability"], "OFFLINE");
  EXPECT_EQ(got.reply["availability_label"], "日常服务未连接");
  EXPECT_EQ(got.reply["adult_intimacy"], (Json{{"enabled", false}, {"status", "OFFLINE"}}));
  EXPECT_EQ(got.reply["proactive_ping"]["id"], "fq:fq_0a1b2c3d4e") << got.reply.dump();
  EXPECT_EQ(got.reply["ready_reply_count"], 0);
  EXPECT_TRUE(sim.journal().empty());
}

TEST_F(PresenceRoutes, TheCardShowsTheStandInsCompanion) {
  const PartnerExchange got = get(kPresence, Json{{"adult_scene", true}, {"pending_messages", {{{"msg_id", "m-1"}, {"status", "QUEUED_ON_PHONE"}}}}});
  ASSERT_EQ(got.status, 200);
  const Json& card = got.reply;
  const Json position = sim.world()["position"];
  EXPECT_EQ(card["place_name"], position["place_name"]) << "the topology's name of the place";
  EXPECT_EQ(card["posture"], position["pose"]);
  EXPECT_EQ(card["hand_summary"], "一杯温热的麦茶");
  EXPECT_EQ(card["availability"], "AVAILABLE_NOW");
  EXPECT_EQ(card["availability_label"], "在场可聊");
  EXPECT_EQ(card["latest_because_tag"], "想起你说今晚加班");
  // card is const, and operator[] on a const Json is undefined for a missing element, so the size
  // is asserted before element 1 is read.
  ASSERT_EQ(card["held_threads"].size(), 2u);
  EXPECT_EQ(card["held_threads"][1]["status"], "retracted");
  ASSERT_EQ(card["active_refusals"].size(), 1u);
  EXPECT_EQ(card["pending_deferred"][0]["msg_id"], "m-1");
  EXPECT_EQ(card["adult_intimacy"]["active_state"], "ACTIVE");
  EXPECT_EQ(card["adult_intimacy"]["view"], "partner_default");
  // With the service up its outbox message takes the ping, ahead of the local question the offline
  // card shows.
  EXPECT_EQ(card["proactive_ping"]["id"], "outbox:ob-care-1");
  EXPECT_FALSE(holdsPrivateKey(card)) << card.dump();
  std::vector<std::string> decisionQueries;
  // Comparing the whole list of queries pins two things: the decisions are read once for the card,
  // and that read carries limit=3.
  for (const Json& e : sim.journal("/api/phone/decisions/review")) decisionQueries.push_back(e["query"]);
  EXPECT_EQ(decisionQueries, std::vector<std::string>{"limit=3"});
}

TEST_F(PresenceRoutes, StandInScenariosForSleepSpaceAndBusy) {
  struct Case {
    Json settings;
    const char* availability;
    const char* label;
  };
  // The middle case is asleep and asking for space at once and expects IN_SPACE: the wish for
  // space outranks sleep. It is the case that would catch the two checks being swapped.
  for (const Case& c : {Case{{{"world_body", {{"sleeping", true}}}}, "SLEEPING", "正在休息睡眠中"},
                        Case{{{"world_body", {{"sleeping", true}}}, {"outreach_hold", "need_space"}}, "IN_SPACE", "想自己静一静"},
                        Case{{{"busy", true}}, "DEFERRED_DEEP_FOCUS", "正忙手头的事（留言稍后回）"}}) {
    const PartnerExchange got = get(kPresence, c.settings);
    EXPECT_EQ(got.reply["availability"], c.availability) << c.settings;
    EXPECT_EQ(got.reply["availability_label"], c.label) << c.settings;
  }
}

// The prefix rule answers 500 to every path under /api/phone/. The service is reachable but gives
// nothing usable, and the card keeps that apart from a closed port: availability is OPEN and
// adult_intimacy INACTIVE, where the closed port gives OFFLINE for both.
TEST_F(PresenceRoutes, EveryReadFailingLeavesTheOpenCard) {
  const PartnerExchange got =
      get(kPresence, scenario({{{"path_prefix", "/api/phone/"}, {"status", 500}, {"json", {{"ok", false}}}}}));
  ASSERT_EQ(got.status, 200);
  const Json& card = got.reply;
  EXPECT_EQ(card["availability"], "OPEN");
  EXPECT_EQ(card["availability_label"], "在场可聊");
  EXPECT_EQ(card["adult_intimacy"], (Json{{"enabled", false}, {"status", "INACTIVE"}}));
  // Unknown texts are empty strings and unknown lists empty arrays; a null would fail either loop.
  for (const char* key : {"place_name", "posture", "hand_summary", "wearing_summary", "feeling_summary", "latest_because_tag"}) {
    EXPECT_EQ(card[key], "") << key;
  }
  for (const char* key : {"held_threads", "active_refusals", "pending_deferred"}) EXPECT_EQ(card[key], Json::array()) << key;
}

// The world read hangs past every limit: the card comes back on the reads' own budget, without it.
TEST_F(PresenceRoutes, ALateReadIsLeftOutAndTheReplyKeepsItsBudget) {
  // This place and posture would show in the card if the late answer were used, so the empty
  // strings below prove it was dropped.
  const Json world = {{"ok", true}, {"data", {{"location", {{"name", "迟到的码头"}}}, {"body", {{"posture", "seated"}}}}}};
  const Json scene = scenario({{{"method", "GET"}, {"path", "/api/phone/world"}, {"status", 200}, {"json", world},
                                {"delay_ms", kHangPastEveryLimitMs}}});
  const PartnerExchange got = get(kPresence, scene);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.reply["place_name"], "");
  EXPECT_EQ(got.reply["posture"], "");
  EXPECT_EQ(got.reply["latest_because_tag"], "想起你说今晚加班") << "the other reads still count";
}

TEST_F(PresenceRoutes, OnlyGetIsServed) {
  for (const char* route : {kPresence, kStory}) {
    const PartnerExchange got = partnerExchange(srv, sim, Json::object(), false, "POST", route, "{}");
    EXPECT_EQ(got.status, 405) << route;
    EXPECT_EQ(got.reply, kOnlyGet) << route;
    // Checked after each refusal: the method is turned down before the day service is asked for
    // anything.
    EXPECT_TRUE(sim.journal().empty()) << route;
  }
}

TEST_F(PresenceRoutes, TheDayStoryInThePartnersView) {
  const PartnerExchange got = get(kStory);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.reply["supported"], true);
  EXPECT_EQ(got.reply["summary"], sim.get("/api/phone/today/story")["data"]["summary"]) << "the stand-in's own words";
  EXPECT_TRUE(got.reply["summary"].get<std::string>().ends_with("到书桌的一天")) << got.reply["summary"];
  ASSERT_EQ(got.reply["story_items"].size(), 4u);
  EXPECT_EQ(got.reply["story_items"][0]["because_tag"], "想起你说今晚加班");
  EXPECT_EQ(got.reply["data"]["story_items"], got.reply["story_items"]);
  EXPECT_FALSE(holdsPrivateKey(got.reply)) << got.reply.dump();
}

TEST_F(PresenceRoutes, TheDayStoryAnswersOfTheService) {
  // Having no story is still HTTP 200 with ok true; supported false tells the caller, and both
  // lists are present but empty.
  const Json unavailable = {{"ok", true}, {"supported", false}, {"unavailable", true},
                            {"story_items", Json::array()}, {"data", {{"story_items", Json::array()}}}};
  const Json item = {{"summary", "去海堤"}};
  auto answering = [](int status, Json body) {
    return scenario({{{"method", "GET"}, {"path", "/api/phone/today/story"}, {"status", status}, {"json", std::move(body)}}});
  };
  struct Case {
    const char* name;
    Json scene;
    bool offline;
    Json reply;
  };
  // A 404 or a plain text body means unavailable, yet a 500 carrying a JSON object is taken as a
  // story. story_items is filled from data.items when data is an object. When data is absent or a
  // list, the whole body takes its place: {"ok":true,"data":[item]} ends up under the reply's
  // data, with an empty story_items added. private_note is dropped on the way, which the full
  // comparison below enforces.
  const std::vector<Case> cases = {
      {"port closed", Json::object(), true, unavailable},
      {"404", answering(404, {{"ok", false}, {"error", "no story here"}}), false, unavailable},
      {"a text reply", scenario({{{"method", "GET"}, {"path", "/api/phone/today/story"}, {"status", 200}, {"text", "oops"}}}),
       false, unavailable},
      {"data.items", answering(200, {{"ok", true}, {"data", {{"items", {item}}}}}), false,
       {{"ok", true}, {"supported", true}, {"story_items", {item}}, {"summary", nullptr},
        {"data", {{"items", {item}}, {"story_items", {item}}}}}},
      {"a 500 with a JSON body is the story", answering(500, {{"ok", false}, {"error", "boom"}, {"private_note", "x"}}), false,
       {{"ok", true}, {"supported", true}, {"story_items", Json::array()}, {"summary", nullptr},
        {"data", {{"ok", false}, {"error", "boom"}, {"story_items", Json::array()}}}}},
      {"a list as data", answering(200, {{"ok", true}, {"data", {item}}}), false,
       {{"ok", true}, {"supported", true}, {"story_items", Json::array()}, {"summary", nullptr},
        {"data", {{"ok", true}, {"data", {item}}, {"story_items", Json::array()}}}}},
  };
  for (const Case& c : cases) {
    const PartnerExchange got = get(kStory, c.scene, c.offline);
    EXPECT_EQ(got.status, 200) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
  }
}

}  // namespace
}  // namespace velkin
