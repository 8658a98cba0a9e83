// The talk presence card and the day story, shaped from what the routes read: tables of the
// documents the day service may send and the card fields they must give.
#include "features/outreach/day_story.h"
#include "features/outreach/talk_presence.h"
#include "living/kit/privacy_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkin {
namespace {

// A read that counts: status 200, an envelope with ok true, and the payload under "data". The
// empty last member means that no transport error occurred.
PhoneReply answered(Json data) { return PhoneReply{Json{{"ok", true}, {"data", std::move(data)}}, 200, std::nullopt}; }
// The server did reply, but with an error status and no data. This differs from a transport
// failure, which has no body at all and is built by hand in the test of failed reads.
PhoneReply failedWith(int status) { return PhoneReply{Json{{"ok", false}}, status, std::nullopt}; }

// The common starting point of the tests: all seven reads hold a 500, so a test replaces just the
// ones it is about. proactiveStatus is not a PhoneReply and keeps its default value.
TalkPresenceReads noneAnswered() {
  TalkPresenceReads reads;
  // The list holds pointers so that the assignment reaches the members of reads; a list of the
  // replies themselves would only hold copies.
  for (PhoneReply* read : {&reads.world, &reads.embodiedSocial, &reads.emotion, &reads.rhythm, &reads.todayStory,
                           &reads.decisions, &reads.adultIntimacy}) {
    *read = failedWith(500);
  }
  return reads;
}

// The complete key set of the card, the same online and offline. A key added to the card must be
// added here too, because the test compares the number of keys as well.
const std::vector<std::string> kCardKeys = {
    "ok",           "place_name",     "posture",          "availability",       "availability_label",
    "hand_summary", "wearing_summary", "feeling_summary", "latest_because_tag", "held_threads",
    "active_refusals", "pending_deferred", "adult_intimacy", "ready_reply_count", "unread_count",
    "proactive_ping"};

// Both ways to build a card are held to one shape, so code that reads the card need not ask first
// whether the service was reachable.
TEST(TalkPresence, EveryKeyIsPresentOnlineAndOffline) {
  for (const Json& card : {shapeTalkPresence(noneAnswered()), talkPresenceOffline(std::nullopt)}) {
    for (const std::string& key : kCardKeys) EXPECT_TRUE(card.contains(key)) << key;
    // With every listed key found and the listed keys distinct, an equal size means that the card
    // has no key beyond the list.
    EXPECT_EQ(card.size(), kCardKeys.size()) << card;
  }
  // The offline card still takes over what the status document knows: pending_ping becomes
  // proactive_ping and the integer 2 is kept, while the string "3" is not converted and leaves the
  // count at 0.
  const Json offline = talkPresenceOffline(Json{{"pending_ping", {{"id", "fq-1"}}}, {"unread_count", 2}, {"ready_reply_count", "3"}});
  EXPECT_EQ(offline["availability"], "OFFLINE");
  EXPECT_EQ(offline["availability_label"], "日常服务未连接");
  EXPECT_EQ(offline["adult_intimacy"], (Json{{"enabled", false}, {"status", "OFFLINE"}}));
  EXPECT_EQ(offline["proactive_ping"], (Json{{"id", "fq-1"}}));
  EXPECT_EQ(offline["unread_count"], 2);
  EXPECT_EQ(offline["ready_reply_count"], 0) << "a count that is no integer is not taken";
}

// Seven failed reads are not the same as being offline. The card stays OPEN and the intimacy
// status is INACTIVE, whereas talkPresenceOffline gives OFFLINE for both.
TEST(TalkPresence, NothingAnsweredLeavesTheOpenDefaults) {
  const Json card = shapeTalkPresence(noneAnswered());
  EXPECT_EQ(card["availability"], "OPEN");
  EXPECT_EQ(card["availability_label"], "在场可聊");
  EXPECT_EQ(card["adult_intimacy"], (Json{{"enabled", false}, {"status", "INACTIVE"}}));
  // An empty array, not null, so the field has the same type with and without threads.
  EXPECT_EQ(card["held_threads"], Json::array());
  EXPECT_EQ(card["place_name"], "");
  EXPECT_TRUE(card["proactive_ping"].is_null());
}

// One case: what some reads answered, and the card fields that must follow.
struct PresenceCase {
  const char* name;
  TalkPresenceReads reads;
  // Only the keys named here are compared; what a case leaves out is not checked, even if the
  // reads change it.
  Json expected;  // a subset of the card
};

// The reads that answered, each with its data as JSON text; the others failed.
TalkPresenceReads with(std::initializer_list<std::pair<PhoneReply TalkPresenceReads::*, const char*>> answers) {
  // Starts from the failed reads, so a field in the result can come only from an answer the case
  // lists or from a default. The pointer to member names the read to replace.
  TalkPresenceReads reads = noneAnswered();
  // Json::parse throws on malformed text, so a typing error in a case fails the test instead of
  // passing for a failed read.
  for (const auto& [member, data] : answers) reads.*member = answered(Json::parse(data));
  return reads;
}

// Availability has an order: in_space from the emotion read beats sleeping from the world read,
// and the rhythm's mode counts only while the value is still OPEN. With sleeping and BUSY together
// the card says SLEEPING, yet the rhythm's pending messages are still taken.
TEST(TalkPresence, PicksEachFieldFromTheReadsInOrder) {
  using R = TalkPresenceReads;
  // Each field here needs a fallback: the blank name gives way to the label 窗边, the posture 3 is
  // no string and gives way to the pose "lying", and holding_cn fills hand_summary.
  const char* sleepingBody = R"({"location": {"name": " ", "label": "窗边"},
      "body": {"sleeping": true, "posture": 3, "pose": "lying", "holding_cn": "一本书"}})";
  // Some answers win even when they yield nothing. An emotion read with an inactive low_mood
  // clears the world's mood to "", and a resolved first rupture gives "" too. In the same way a
  // decisions list holding one unusable entry is still the first non-empty list, so the rationale
  // in items is not used, while an empty decisions list does pass the choice on to items.
  const std::vector<PresenceCase> cases = {
      {"the world's place, body and mood",
       with({{&R::world, R"({"location_name": "海边书店", "activity_label": "整理书架", "mood_summary": "心情不错",
                             "body": {"outfit_cn": "米色毛衣"}})"}}),
       R"({"place_name": "海边书店", "posture": "整理书架", "feeling_summary": "心情不错", "wearing_summary": "米色毛衣"})"_json},
      {"sleeping with in_space: space wins", with({{&R::world, sleepingBody}, {&R::emotion, R"({"in_space": true})"}}),
       R"({"availability": "IN_SPACE", "availability_label": "想自己静一静", "place_name": "窗边", "posture": "lying",
           "hand_summary": "一本书"})"_json},
      {"sleeping with the mode BUSY: the rhythm only overrides OPEN",
       with({{&R::world, sleepingBody},
             {&R::rhythm, R"({"reply_rhythm": {"mode": "BUSY", "pending_messages": [{"msg_id": "m1"}]}})"}}),
       R"({"availability": "SLEEPING", "availability_label": "正在休息睡眠中", "pending_deferred": [{"msg_id": "m1"}]})"_json},
      {"focus_block without a label", with({{&R::rhythm, R"({"reply_rhythm": {"availability": "focus_block"}})"}}),
       R"({"availability": "focus_block", "availability_label": "正忙手头的事（留言稍后回）"})"_json},
      {"available without a label", with({{&R::rhythm, R"({"reply_rhythm": {"state": "available"}})"}}),
       R"({"availability": "available", "availability_label": "在场可聊"})"_json},
      {"a mode with its own label", with({{&R::rhythm, R"({"reply_rhythm": {"mode": "AWAY", "status_cn": "出门买菜了"}})"}}),
       R"({"availability": "AWAY", "availability_label": "出门买菜了"})"_json},
      {"a world mood replaced by an empty emotion pick",
       with({{&R::world, R"({"mood_summary": "心情不错"})"}, {&R::emotion, R"({"low_mood": {"active": false}})"}}),
       R"({"feeling_summary": ""})"_json},
      {"low_mood active without text", with({{&R::emotion, R"({"low_mood": {"active": true, "summary_cn": "  "}})"}}),
       R"({"feeling_summary": "情绪有些低落"})"_json},
      {"a first rupture in_repair without text",
       with({{&R::emotion, R"({"ruptures": [{"state": "in_repair"}, {"status": "OPEN", "summary_cn": "第二个"}]})"}}),
       R"({"feeling_summary": "心里还有点别扭未解开"})"_json},
      {"a resolved first rupture names nothing",
       with({{&R::emotion, R"({"ruptures": [{"status": "RESOLVED", "summary_cn": "旧事"}]})"}}),
       R"({"feeling_summary": ""})"_json},
      {"a story item without reason: the decisions' codes, the blank one dropped",
       with({{&R::todayStory, R"({"story_items": [{"summary": "散步"}]})"},
             {&R::decisions, R"({"decisions": [], "items": [{"reason_codes": ["RAIN", " ", "TEA"]}]})"}}),
       R"({"latest_because_tag": "RAIN · TEA"})"_json},
      {"a story because_tag wins over the decisions",
       with({{&R::todayStory, R"({"story_items": [{"because_tag": " 想起你 "}]})"},
             {&R::decisions, R"({"items": [{"rationale": "下雨了"}]})"}}),
       R"({"latest_because_tag": "想起你"})"_json},
      {"only the first non-empty decision list counts",
       with({{&R::decisions, R"({"decisions": ["not an object"], "items": [{"rationale": "下雨了"}]})"}}),
       R"({"latest_because_tag": ""})"_json},
      {"embodied contact fills only what is still empty",
       with({{&R::world, R"({"body": {"hand_summary": "茶杯"}})"},
             {&R::embodiedSocial, R"({"embodied_contact": {"posture_cn": "蜷在沙发上", "hands_cn": "铅笔"},
                                      "outfit_summary": "格子围巾"})"}}),
       R"({"posture": "蜷在沙发上", "hand_summary": "茶杯", "wearing_summary": "格子围巾"})"_json},
      {"held threads from the continuity, refusals from the refusal object",
       with({{&R::rhythm, R"({"topic_continuity": {"held_threads": [{"summary": "散步路线"}]},
                             "held_threads": [{"summary": "不用这个"}],
                             "refusal": {"items": ["代写周报"]}, "refusals": ["不用这个"]})"}}),
       R"({"held_threads": [{"summary": "散步路线"}], "active_refusals": ["代写周报"]})"_json},
      {"an empty continuity falls back to the top-level threads",
       with({{&R::rhythm, R"({"topic_continuity": {"held_threads": []}, "held_threads": [{"summary": "留着"}],
                             "refusals": ["跑腿"]})"}}),
       R"({"held_threads": [{"summary": "留着"}], "active_refusals": ["跑腿"]})"_json},
      {"an intimacy view replaces the boundary whole",
       with({{&R::adultIntimacy, R"({"active_state": "ACTIVE", "private_note": "x"})"}}),
       R"({"adult_intimacy": {"active_state": "ACTIVE", "view": "partner_default"}})"_json},
  };
  for (const PresenceCase& c : cases) {
    const Json card = shapeTalkPresence(c.reads);
    // The card is const, and nlohmann's const operator[] requires the key to exist, so expected
    // may name only keys of the card; kCardKeys lists them.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(card[key], value) << c.name << ": " << key;
  }
}

// Each read is judged alone: one good world read, one error status and one timeout in the same
// set, and the world's fields must come through untouched.
TEST(TalkPresence, AFailedReadKeepsItsFieldsAndTheOthersStillCount) {
  TalkPresenceReads reads = with({{&TalkPresenceReads::world, R"({"location": {"name": "码头"}, "mood_summary": "平静"})"}});
  // The body claims success and in_space, so only the status 503 marks this read as failed. If the
  // body alone decided, the availability would be IN_SPACE and the feeling would be cleared.
  reads.emotion = PhoneReply{Json{{"ok", true}, {"data", {{"in_space", true}}}}, 503, std::nullopt};
  // No body, status 0 and an error text: shaping must cope with a reply that has no document to
  // look into.
  reads.rhythm = PhoneReply{std::nullopt, 0, std::string("timed out"), TransportFailure::timeout};
  // Given as a bare document without the ok and data envelope; its counts reach the card although
  // two of the other reads failed.
  reads.proactiveStatus = Json{{"pending_ping", nullptr}, {"unread_count", 4}};
  const Json card = shapeTalkPresence(reads);
  EXPECT_EQ(card["place_name"], "码头");
  EXPECT_EQ(card["feeling_summary"], "平静") << "a 503 emotion read does not replace the feeling";
  EXPECT_EQ(card["availability"], "OPEN");
  EXPECT_EQ(card["unread_count"], 4);
}

// The list is handed out twice, as story_items at the top of the reply and inside data, and each
// case checks both places.
TEST(DayStory, ShapesTheStoryDocument) {
  struct Case {
    const char* name;
    Json document;
    // The list expected at the top level of the reply.
    Json items;
    // The expected data member, compared whole, so a key left over or lost inside it fails the
    // case.
    Json data;
  };
  const Json item = {{"summary", "散步"}};
  // Without a data member the document itself serves as data. A list found only under items is
  // kept there and copied to story_items, an object in place of the list becomes an empty array,
  // and private_note is removed inside a nested detail while its neighbour ok stays.
  const std::vector<Case> cases = {
      {"no data member: the top level", {{"ok", true}, {"story_items", {item}}, {"summary", "一天"}},
       {item}, {{"ok", true}, {"story_items", {item}}, {"summary", "一天"}}},
      {"data with only items: kept, copied to story_items", {{"data", {{"items", {item}}}}},
       {item}, {{"items", {item}}, {"story_items", {item}}}},
      {"story_items an object and no items", {{"data", {{"story_items", {{"a", 1}}}}}},
       Json::array(), {{"story_items", Json::array()}}},
      {"a private key at depth", {{"data", {{"story_items", {{{"summary", "写信"}, {"detail", {{"private_note", "x"}, {"ok", 1}}}}}}}}},
       {{{"summary", "写信"}, {"detail", {{"ok", 1}}}}}, {{"story_items", {{{"summary", "写信"}, {"detail", {{"ok", 1}}}}}}}},
  };
  for (const Case& c : cases) {
    const Json reply = shapeDayStory(c.document);
    EXPECT_EQ(reply["ok"], true) << c.name;
    EXPECT_EQ(reply["supported"], true) << c.name;
    EXPECT_EQ(reply["story_items"], c.items) << c.name;
    EXPECT_EQ(reply["data"], c.data) << c.name;
  }
  // The summary is also lifted to the top level of the reply. A document without one gives null
  // there, and even an empty document gets a data object with an empty story_items.
  EXPECT_EQ(shapeDayStory(Json{{"summary", "一天"}})["summary"], "一天");
  EXPECT_TRUE(shapeDayStory(Json::object())["summary"].is_null());
  EXPECT_EQ(shapeDayStory(Json::object())["data"], (Json{{"story_items", Json::array()}}));
  const Json unavailable = dayStoryUnavailable();
  // Compared whole: ok stays true and supported is false, so an unavailable story is told by the
  // flags and not by an error, and both lists are present but empty.
  EXPECT_EQ(unavailable, (Json{{"ok", true}, {"supported", false}, {"unavailable", true},
                               {"story_items", Json::array()}, {"data", {{"story_items", Json::array()}}}}));
}

}  // namespace
}  // namespace velkin
