// The unified outbox's collectors as tables: what each source lists, holds back and hides, and how
// the sources meet through the seen, ready and dismissed sets.
#include "features/outreach/outbox_candidates.h"
#include "features/outreach/v07_pick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The first name is the one most titles begin with; the second appears in titles such as the one
// for a delivered slow letter. A fresh state per case matters because the collectors leave seen
// ids behind in it.
OutboxState fresh(const std::vector<std::string>& dismissed = {}) { return OutboxState(dismissed, "阿遥", "她"); }

// `at` and `get` throw on an item without a string id, so such an item fails the test instead of
// being skipped.
std::vector<std::string> ids(const OutboxState& state) {
  std::vector<std::string> out;
  for (const Json& item : state.items) out.push_back(item.at("id").get<std::string>());
  return out;
}

// These helpers build the nesting each collector looks through: outbound records lie in
// data.items, deliveries in data.reality_bridge.recent_deliveries, and waiting messages in
// data.reply_rhythm.pending_messages.
Json outbound(Json items) { return Json{{"ok", true}, {"data", {{"items", std::move(items)}}}}; }
Json ecology(Json deliveries) {
  return Json{{"ok", true}, {"data", {{"reality_bridge", {{"recent_deliveries", std::move(deliveries)}}}}}};
}
Json rhythm(Json messages) {
  return Json{{"ok", true}, {"data", {{"reply_rhythm", {{"pending_messages", std::move(messages)}}}}}};
}
Json data(Json doc) { return Json{{"ok", true}, {"data", std::move(doc)}}; }

Json passThrough(const Json& doc) { return doc; }
// With a view that changes nothing, tests of this source show the collector's own filtering, apart
// from any scrub a real source brings along. The last text is appended to the first name to make
// the default title.
const DeskItemSource kPlainNotes{"note:", "desk_note", passThrough, "在书桌上留了一张便签"};

// Keys are tried in the order given. A missing key, a blank string and a number are passed over,
// and the first usable string is returned trimmed, so " 海风 " wins over "later".
TEST(OutreachPick, PicksTheFirstNonBlankStringAndJoinsCodes) {
  const Json doc = {{"a", "  "}, {"b", 7}, {"c", " 海风 "}, {"d", "later"}};
  EXPECT_EQ(v07PickStr(doc, {"missing", "a", "b", "c", "d"}), "海风");
  EXPECT_EQ(v07PickStr(doc, {"a", "b"}), "");
  EXPECT_EQ(v07PickStr(static_cast<const Json*>(nullptr), {"c"}), "");
  EXPECT_EQ(v07PickStr(Json::array({"c"}), {"c"}), "");

  EXPECT_EQ(v07JoinReasonCodes(" ONE "), "ONE");
  // Elements that are blank or not strings drop out before joining, so no separator is left
  // dangling.
  EXPECT_EQ(v07JoinReasonCodes(Json::array({" A", "", 3, "  ", "B ", nullptr})), "A · B");
  EXPECT_EQ(v07JoinReasonCodes(Json{{"a", "b"}}), "");
  EXPECT_EQ(v07JoinReasonCodes(12), "");

  const Json withData = {{"ok", true}, {"data", {{"x", 1}}}};
  // Addresses are compared, not values: the function hands back a reference into the document it
  // was given, so that document must outlive the result. Where data is a list instead of an
  // object, the outer document itself comes back.
  EXPECT_EQ(&v07WorkingDocument(withData), &withData.at("data"));
  const Json listData = {{"ok", true}, {"data", Json::array()}};
  EXPECT_EQ(&v07WorkingDocument(listData), &listData);
}

// The rows rank the rules. A deferred kind beats both a weather reason and a letter channel, a
// weather reason beats the letter channel, and the letter channel beats a life-share reason.
// "sudden_weather_care" would fit the care title as well, so moving the care rule above the
// weather rule would change it.
TEST(OutreachTitles, FirstMatchingRowWins) {
  struct Case {
    std::string kind, reason, channel, title;
  };
  const std::vector<Case> cases = {
      {"deferred_reply_ready", "weather", "letter", "阿遥忙完手头的事了，准备回你刚才留下的话"},
      {"proactive_outreach", "sudden_weather_care", "", "阿遥看窗外天气变了，顺手提醒你"},
      {"proactive_outreach", " RAIN_SOON ", "letter", "阿遥看窗外天气变了，顺手提醒你"},
      {"proactive_outreach", "environment", "", "阿遥看窗外天气变了，顺手提醒你"},
      {"proactive_outreach", "life_share", " Slow_Letter ", "她留了一封已寄达的慢信在桌角"},
      {"proactive_outreach", "daily_share", "desk", "阿遥刚想把眼下的小事告诉你"},
      {"proactive_outreach", "LIFE", "", "阿遥刚想把眼下的小事告诉你"},
      {"proactive_outreach", "gentle_check_in", "", "阿遥轻轻敲了敲门，想问问你近况"},
      {"proactive_outreach", "care", "", "阿遥轻轻敲了敲门，想问问你近况"},
      {"proactive_outreach", "", "", "阿遥轻轻敲了敲门，给你留了句话"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unifiedOutboxTitle("阿遥", "她", c.kind, c.reason, c.channel), c.title) << c.reason << "/" << c.channel;
  }
  for (const std::string_view status : {"UNREAD", " delivered ", "Ready_To_Reply", "SENT_PENDING_ACK",
                                        "CLAIMED_BY_TRANSPORT", "APPROVED_FOR_DELIVERY"}) {
    EXPECT_TRUE(isUnifiedOutboxDeliverableStatus(status)) << status;
  }
  // An empty status is not deliverable here, and plain READY must not pass for READY_TO_REPLY.
  for (const std::string_view status : {"", "QUEUED", "ACKED", "READY"}) {
    EXPECT_FALSE(isUnifiedOutboxDeliverableStatus(status)) << status;
  }
}

// The whole object is compared, so a field added, dropped or renamed by the collector fails this
// test.
TEST(OutreachCandidates, OutboundItemCarriesTheRecordsFields) {
  OutboxState state = fresh();
  collectOutboundMessages(outbound(Json::array({{{"outbound_id", " ob-1 "},
                                                 {"status", "unread"},
                                                 {"reason_code", "sudden_weather_care"},
                                                 {"channel", "Desk"},
                                                 {"text", "带伞"},
                                                 {"queued_at", "2026-01-02T03:04:05Z"}}})),
                          state);
  ASSERT_EQ(state.items.size(), 1u);
  // The id is trimmed and the status upper-cased, while the channel keeps its spelling.
  // `queued_at` fills both `created_at` and `at`, and the text is used as the body and quoted in
  // the reply prompt.
  EXPECT_EQ(state.items[0], (Json{{"id", "outbox:ob-1"},
                                  {"kind", "proactive_outreach"},
                                  {"source", "unified_outbox"},
                                  {"source_id", "ob-1"},
                                  {"item_id", "ob-1"},
                                  {"item_kind", "proactive_outreach"},
                                  {"status", "UNREAD"},
                                  {"text", "带伞"},
                                  {"reason_kind", "sudden_weather_care"},
                                  {"channel", "Desk"},
                                  {"created_at", "2026-01-02T03:04:05Z"},
                                  {"at", "2026-01-02T03:04:05Z"},
                                  {"title", "阿遥看窗外天气变了，顺手提醒你"},
                                  {"body", "带伞"},
                                  {"reply_prompt", "我看到你发来的「带伞」啦。"}}));
  EXPECT_EQ(state.readyCount, 0);

  // Without a text, an ordinary message shows its title and a deferred reply the waiting line.
  OutboxState bare = fresh();
  // The id may arrive as `id` or `msg_id`. READY_TO_REPLY alone turns the second record into a
  // deferred reply, which changes its prefix and kind and raises the ready count.
  collectOutboundMessages(outbound(Json::array({{{"id", "a"}, {"status", "DELIVERED"}},
                                                {{"msg_id", "b"}, {"status", "READY_TO_REPLY"}}})),
                          bare);
  ASSERT_EQ(ids(bare), (std::vector<std::string>{"outbox:a", "outbox-deferred:b"}));
  EXPECT_EQ(bare.items[0].at("body"), "阿遥轻轻敲了敲门，给你留了句话");
  EXPECT_EQ(bare.items[1].at("kind"), "deferred_ready");
  EXPECT_EQ(bare.items[1].at("item_kind"), "deferred_reply_ready");
  EXPECT_EQ(bare.items[1].at("body"), "刚才留下的那句话，现在可以接着聊了。");
  // With no text to quote, the prompt repeats the waiting line instead of putting it in quotation
  // marks.
  EXPECT_EQ(bare.items[1].at("reply_prompt"), bare.items[1].at("body"));
  EXPECT_EQ(bare.items[1].at("urgent_message_id"), "b");
  EXPECT_FALSE(bare.items[0].contains("urgent_message_id"));
  EXPECT_EQ(bare.readyCount, 1);
}

// An outbound record that is held back hides a later record with its id; one skipped only for its
// status does not.
TEST(OutreachCandidates, OutboundRecordsHeldBackHideTheSameIdInLaterSources) {
  struct Case {
    const char* name;
    Json record;
    bool upstreamQuiet;
    bool ecologyListed;
  };
  // This delivery would be listed on its own, so when it is absent, the outbound record with the
  // same id must have claimed that id first.
  const Json eco = ecology(Json::array({{{"record_id", "m1"}, {"status", "DELIVERED"}, {"summary", "薄荷"}}}));
  // Being undeliverable and being held back are different outcomes. QUEUED leaves the id free,
  // while ACKED closes it. The flags are type-sensitive: `read` counts as a boolean true but not
  // as the text "true", whereas a `deliverable_now` that is present but not a boolean holds the
  // message back.
  const std::vector<Case> cases = {
      {"queued: not deliverable, not held", {{"id", "m1"}, {"status", "QUEUED"}}, false, true},
      {"acked: closed", {{"id", "m1"}, {"status", "ACKED"}}, false, false},
      {"read flag", {{"id", "m1"}, {"status", "UNREAD"}, {"read", true}}, false, false},
      {"read flag as text counts not", {{"id", "m1"}, {"status", "QUEUED"}, {"read", "true"}}, false, true},
      {"read time", {{"id", "m1"}, {"status", "UNREAD"}, {"read_at", "2026-01-01T00:00:00Z"}}, false, false},
      {"withheld", {{"id", "m1"}, {"status", "UNREAD"}, {"text_withheld", true}}, false, false},
      {"secret", {{"id", "m1"}, {"status", "UNREAD"}, {"visibility", "Secret"}}, false, false},
      {"subject only scope", {{"id", "m1"}, {"status", "UNREAD"}, {"scope", "subject_only"}}, false, false},
      {"held for quiet hours", {{"id", "m1"}, {"status", "UNREAD"}, {"quiet_hours_held", true}}, false, false},
      {"upstream quiet", {{"id", "m1"}, {"status", "UNREAD"}}, true, false},
      {"deliverable_now false", {{"id", "m1"}, {"status", "UNREAD"}, {"deliverable_now", false}}, false, false},
      {"deliverable_now not boolean", {{"id", "m1"}, {"status", "UNREAD"}, {"deliverable_now", "yes"}}, false, false},
  };
  for (const Case& c : cases) {
    OutboxState state = fresh();
    // The quiet flag must be set before the outbound collector runs, because that collector
    // decides with it.
    state.upstreamQuiet = c.upstreamQuiet;
    collectOutboundMessages(outbound(Json::array({c.record})), state);
    // The ecology must come second: it can see the ids claimed by the outbound records, not the
    // other way round.
    collectEcologyDeliveries(eco, state);
    // Both expected lists lack "outbox:m1", so each row also checks that the outbound record
    // itself is not listed.
    EXPECT_EQ(ids(state), c.ecologyListed ? std::vector<std::string>{"eco:m1"} : std::vector<std::string>{}) << c.name;
  }

  // Marked deliverable now, a message passes the service's quiet hours; unmarked it waits.
  OutboxState quiet = fresh();
  quiet.upstreamQuiet = true;
  collectOutboundMessages(outbound(Json::array({{{"id", "now"}, {"status", "UNREAD"}, {"deliverable_now", true}},
                                                {{"id", "later"}, {"status", "UNREAD"}}})),
                          quiet);
  EXPECT_EQ(ids(quiet), std::vector<std::string>{"outbox:now"});
}

// The two collectors judge visibility by different rules, so sharing one check between them would
// either hide n1 or let s1 out. Notes marked private are left out, and so are notes by the user;
// both values match regardless of case, and " User " also of blanks.
TEST(OutreachCandidates, SecretVisibilityHoldsBackOutboundButNotADeskNote) {
  OutboxState state = fresh();
  collectOutboundMessages(outbound(Json::array({{{"id", "s1"}, {"status", "UNREAD"}, {"visibility", "secret"}}})), state);
  collectDeskItems(data({{"notes", Json::array({{{"note_id", "n1"}, {"visibility", "secret"}, {"summary", "热汤"}},
                                                {{"note_id", "n2"}, {"visibility", "Private"}, {"summary", "x"}},
                                                {{"note_id", "n3"}, {"author", " User "}, {"summary", "x"}}})}}),
                   kPlainNotes, state);
  EXPECT_EQ(ids(state), std::vector<std::string>{"note:n1"});
  EXPECT_EQ(state.items[0].at("title"), "阿遥在书桌上留了一张便签");
  EXPECT_EQ(state.items[0].at("reply_prompt"), "我看到你留下的「热汤」啦。");
}

// The outbound collector runs first and claims r1, so the rhythm's copy neither adds an item nor
// raises the count to 2. The surviving id has the outbound prefix. An empty time is enough, since
// READY_TO_REPLY does not wait for a due time.
TEST(OutreachCandidates, AReplyReadyInBothPlacesIsCountedAndListedOnce) {
  OutboxState state = fresh();
  collectOutboundMessages(outbound(Json::array({{{"msg_id", "r1"}, {"status", "READY_TO_REPLY"}}})), state);
  collectReadyReplies(rhythm(Json::array({{{"msg_id", "r1"}, {"status", "READY_TO_REPLY"}}})), {}, state);
  EXPECT_EQ(ids(state), std::vector<std::string>{"outbox-deferred:r1"});
  EXPECT_EQ(state.readyCount, 1);
}

// A dismissal may have been stored under the id of either source or as the bare message id, so
// each form has to work for both. Hiding affects the list alone: `readyCount` says how many
// replies are ready, not how many are shown.
TEST(OutreachCandidates, EachReadyDismissalKeyHidesTheReplyFromBothSourcesButKeepsTheCount) {
  for (const std::string key : {"ready-reply-r1", "outbox-deferred:r1", "r1"}) {
    // The blanks around the key check that stored dismissals are trimmed before they are compared.
    OutboxState state = fresh({"  " + key + " "});
    collectOutboundMessages(outbound(Json::array({{{"msg_id", "r1"}, {"status", "READY_TO_REPLY"}}})), state);
    collectReadyReplies(rhythm(Json::array({{{"msg_id", "r1"}, {"status", "READY_TO_REPLY"}}})), {}, state);
    EXPECT_TRUE(state.items.empty()) << key;
    EXPECT_EQ(state.readyCount, 1) << key;

    OutboxState rhythmOnly = fresh({key});
    collectReadyReplies(rhythm(Json::array({{{"msg_id", "r1"}, {"status", "READY_TO_REPLY"}}})), {}, rhythmOnly);
    EXPECT_TRUE(rhythmOnly.items.empty()) << key;
    EXPECT_EQ(rhythmOnly.readyCount, 1) << key;
    // A reply the rhythm does not list leaves its id free for later sources.
    collectShares(data({{"items", Json::array({{{"share_id", "r1"}, {"status", "DELIVERED"}}})}}), rhythmOnly);
    // This also holds when the dismissed key is the bare "r1": for a reply that form is enough,
    // but it does not hide a share with the same id.
    EXPECT_EQ(ids(rhythmOnly), std::vector<std::string>{"share:r1"}) << key;
  }
}

TEST(OutreachCandidates, EcologyKeysAndTheEcoDismissal) {
  // "eco:<id>" also hides an ordinary outbound record of that id.
  OutboxState state = fresh({"eco:o1", "eco:薄荷发芽了"});
  collectOutboundMessages(outbound(Json::array({{{"id", "o1"}, {"status", "UNREAD"}}})), state);
  // An ecology entry without an id is keyed, and dismissed, by its summary.
  collectEcologyDeliveries(ecology(Json::array({{{"summary", "薄荷发芽了"}, {"status", "DELIVERED"}},
                                                {{"summary", "海边的贝壳"}, {"channel", "Slow_Letter"}}})),
                           state);
  // The remaining entry has no status either, which the ecology accepts. Its channel, matched
  // without regard to case, makes it a slow letter, and its summary serves as the source id.
  ASSERT_EQ(ids(state), std::vector<std::string>{"eco:海边的贝壳"});
  EXPECT_EQ(state.items[0].at("kind"), "slow_letter");
  EXPECT_EQ(state.items[0].at("title"), "她留了一封已寄达的慢信在桌角");
  EXPECT_EQ(state.items[0].at("source_id"), "海边的贝壳");
}

// Source 2 takes its buckets in a fixed order: the top level, the reality bridge, the bridge's
// gate, then the top-level gate.
TEST(OutreachCandidates, EcologyBucketsInTheirOrder) {
  // Id and summary are the same and name the bucket, so the resulting list can be read as the
  // order of the buckets.
  auto entry = [](const std::string& id) { return Json::array({{{"id", id}, {"summary", id}}}); };
  // The buckets are written here in another order than they are read, so the expected sequence has
  // to come from the collector. Within each level, letters go first, then desk notes, then the
  // general list.
  const Json doc = {{"ok", true},
                    {"data",
                     {{"outbound_gate", {{"items", entry("g-items")}, {"slow_letters", entry("g-letters")}}},
                      {"reality_bridge",
                       {{"outbound_gate", {{"records", entry("bg-records")}, {"desk_notes", entry("bg-notes")}}},
                        {"unread_deliveries", entry("b-unread")},
                        {"slow_letters", entry("b-letters")}}},
                      {"desk_notes", entry("notes")},
                      {"slow_letters", entry("letters")}}}};
  OutboxState state = fresh();
  collectEcologyDeliveries(doc, state);
  EXPECT_EQ(ids(state), (std::vector<std::string>{"eco:letters", "eco:notes", "eco:b-letters", "eco:b-unread",
                                                  "eco:bg-notes", "eco:bg-records", "eco:g-letters", "eco:g-items"}));
  EXPECT_EQ(state.items[1].at("kind"), "desk_note");
  EXPECT_EQ(state.items[1].at("title"), "她在书桌上留了一张未读便签");
  // An entry from a general list, with no letter or note bucket to name it, gets the plain kind
  // "outbound".
  EXPECT_EQ(state.items[3].at("kind"), "outbound");

  // Only the data object counts, and private records never reach the outbox.
  OutboxState topLevel = fresh();
  // Both calls share one state, so the single check afterwards covers the misplaced list and the
  // private record together.
  collectEcologyDeliveries(Json{{"slow_letters", entry("x")}}, topLevel);
  collectEcologyDeliveries(Json{{"data", {{"slow_letters", Json::array({{{"id", "p"}, {"private_only", true}}})}}}},
                           topLevel);
  EXPECT_TRUE(topLevel.items.empty());
}

// A missing status means different things by source: it passes for ecology entries and notes,
// while a share must state that it was delivered. Where `status` is missing, `state` is read in
// its place, which lets n3 and s2 through and would equally hold back an unfinished one.
TEST(OutreachCandidates, AnEmptyStatusPassesEcologyAndNotesButNotShares) {
  OutboxState state = fresh();
  collectEcologyDeliveries(ecology(Json::array({{{"id", "e1"}, {"summary", "a"}},
                                                {{"id", "e2"}, {"summary", "b"}, {"status", "QUEUED"}}})),
                           state);
  collectDeskItems(data({{"items", Json::array({{{"id", "n1"}}, {{"id", "n2"}, {"status", "WRITING"}},
                                                {{"id", "n3"}, {"state", "open"}}})}}),
                   kPlainNotes, state);
  collectShares(data({{"shares", Json::array({{{"share_id", "s1"}},
                                              {{"share_id", "s2"}, {"state", "LOCAL_DELIVERED"}, {"caption", "云"}}})}}),
                state);
  EXPECT_EQ(ids(state), (std::vector<std::string>{"eco:e1", "note:n1", "note:n3", "share:s2"}));
  // A note with no text of its own shows its default title as the body too.
  EXPECT_EQ(state.items[1].at("body"), "阿遥在书桌上留了一张便签");
  EXPECT_EQ(state.items[3].at("title"), "阿遥给你留了一份新分享");
  EXPECT_EQ(state.items[3].at("reply_prompt"), "我看到你分享的「云」啦。");
}

// Three letters meet the scrub: l1 is delivered and listed, l2 is still being written, and l3 is
// delivered but was sent by the partner, so it would be no news to them.
TEST(OutreachCandidates, SlowLettersPassTheLetterScrub) {
  OutboxState state = fresh();
  collectDeskItems(data({{"letters", Json::array({{{"letter_id", "l1"}, {"state", "LOCAL_DELIVERED"}, {"delivered", true},
                                                   {"status", "delivered"}, {"title", "雨季的信"}, {"text", "分三天写完"}},
                                                  {{"letter_id", "l2"}, {"state", "DRAFTING"}, {"status", "writing"},
                                                   {"text", "还差结尾"}},
                                                  {{"letter_id", "l3"}, {"state", "LOCAL_DELIVERED"}, {"delivered", true},
                                                   {"author", "partner"}, {"text", "我寄出的信"}}})}}),
                   kSlowLetterSource, state);
  ASSERT_EQ(ids(state), std::vector<std::string>{"letter:l1"});
  // The scrub drops the letter's title, so the default title and the text show.
  EXPECT_EQ(state.items[0].at("title"), "阿遥留了一封慢信在信匣里");
  EXPECT_EQ(state.items[0].at("body"), "分三天写完");
  EXPECT_EQ(state.items[0].at("kind"), "slow_letter");
}

// Due times are compared as instants, not as text: 19:59 at +08:00 is 11:59 UTC and due, while
// 20:01 at +08:00 is 12:01 UTC and not. A time equal to now is due.
TEST(OutreachCandidates, QueuedMessagesAreReadyOnceDue) {
  // A fixed time keeps the table independent of the machine's clock; the literal must parse, as
  // the result is dereferenced unchecked.
  const SystemTime now = *parseRFC3339("2026-03-01T12:00:00Z");
  struct Case {
    std::string deliverAfter;
    bool listed;
  };
  // The half-second row guards against cutting fractions: 12:00:00.5 reduced to whole seconds
  // would equal now and be listed too early. A time that is empty or cannot be read holds the
  // message back instead of releasing it.
  const std::vector<Case> cases = {
      {"2026-03-01T12:01:00Z", false},        {"2026-03-01T11:59:00Z", true},
      {"2026-03-01T19:59:00+08:00", true},    {"2026-03-01T20:01:00+08:00", false},
      {"2026-03-01T11:59:59.999999Z", true},
      {"2026-03-01T12:00:00.5Z", false},      {"2026-03-01T12:00:00Z", true},
      {"yesterday", false},                   {"", false},
  };
  for (const Case& c : cases) {
    OutboxState state = fresh();
    collectReadyReplies(
        rhythm(Json::array({{{"msg_id", "q"}, {"status", "queued_on_phone"}, {"deliver_after", c.deliverAfter}}})), now,
        state);
    EXPECT_EQ(state.items.size(), c.listed ? 1u : 0u) << c.deliverAfter;
    EXPECT_EQ(state.readyCount, c.listed ? 1 : 0) << c.deliverAfter;
    // The claim request follows the listing exactly, so a message that is not yet due must not set
    // it.
    EXPECT_EQ(state.claimWanted, c.listed) << c.deliverAfter;
  }

  // A READY_TO_REPLY message asks for no claim; ready_at stands in for deliver_after; the list
  // falls back to the document's own pending_messages when the rhythm's is empty.
  OutboxState state = fresh();
  // There is no data object here, so the outer document is used directly, unlike in the ecology
  // source. The first message carries its status as `state`, and its preview becomes the body.
  collectReadyReplies(Json{{"reply_rhythm", {{"pending_messages", Json::array()}}},
                           {"pending_messages", Json::array({{{"id", "r"}, {"state", "READY_TO_REPLY"}, {"preview", "面包"}},
                                                             {{"message_id", "q"}, {"status", "QUEUED_ON_PHONE"},
                                                              {"ready_at", "2026-03-01T11:00:00Z"}}})}},
                      now, state);
  ASSERT_EQ(ids(state), (std::vector<std::string>{"ready-reply-r", "ready-reply-q"}));
  EXPECT_EQ(state.items[0].at("body"), "面包");
  EXPECT_EQ(state.items[0].at("title"), "阿遥忙完手头的事了，准备回你刚才留下的话");
  EXPECT_EQ(state.items[1].at("at"), "2026-03-01T11:00:00Z");
  EXPECT_TRUE(state.claimWanted);
}

TEST(OutreachCandidates, CommonGroundAndFutureQuestions) {
  // All five parameters are strings, so swapped arguments would still compile: they are id,
  // artifact title, question, reflection and creation time.
  auto question = [](std::string id, std::string title, std::string text, std::string reflection, std::string at) {
    FutureQuestionEntry row;
    row.id = std::move(id);
    row.artifactID = "a";
    row.artifactTitle = std::move(title);
    row.question = std::move(text);
    row.reflection = std::move(reflection);
    row.createdAt = std::move(at);
    return row;
  };
  const FutureQuestionEntry open = question("fq_1", "潮汐笔记", "结尾要不要改？", "", "2026-01-01T00:00:00Z");
  const FutureQuestionEntry untitled = question("fq_2", "", "下次写什么？", "", "");
  const FutureQuestionEntry reflected = question("fq_3", "", "旧问题", " 想好了 ", "");
  const FutureQuestionEntry blankReflection = question("fq_4", "", "还在想", "  ", "");
  // A reflection of blanks does not count as an answer, so fq_4 is still open and this dismissal
  // is what keeps it out. fq_3 has a real reflection and drops out by itself.
  OutboxState state = fresh({"fq:fq_4"});
  collectFutureQuestions({open, untitled, reflected, blankReflection}, state);
  ASSERT_EQ(ids(state), (std::vector<std::string>{"fq:fq_1", "fq:fq_2"}));
  EXPECT_EQ(state.items[0], (Json{{"id", "fq:fq_1"},
                                  {"kind", "question"},
                                  {"source_id", "fq_1"},
                                  {"title", "写《潮汐笔记》时留下的问题"},
                                  {"body", "结尾要不要改？"},
                                  {"at", "2026-01-01T00:00:00Z"},
                                  {"reply_prompt", "你之前记挂着的问题「结尾要不要改？」，我们现在聊聊吧。"}}));
  // With no artifact title to quote, the default title is built from the second name.
  EXPECT_EQ(state.items[1].at("title"), "她记挂着一个问题想和你聊聊");

  // The common ground is read through its partner view: what the companion keeps to herself never
  // becomes a reminder.
  OutboxState cg = fresh();
  collectCommonGround(data({{"pending_clarifications",
                             Json::array({{{"item_id", "c1"}, {"question_cn", "老地方？"}},
                                          {{"item_id", "c2"}, {"question_cn", "秘密"}, {"visibility", "owner_only"}},
                                          {{"item_id", "c3"}, {"question_cn", "也是秘密"}, {"private", true}}})}}),
                      cg);
  // Of the three, c2 is withheld by its visibility and c3 by its private flag; either one is
  // enough.
  ASSERT_EQ(ids(cg), (std::vector<std::string>{"cg:c1"}));
  EXPECT_EQ(cg.items[0].at("body"), "老地方？");
}

// Bad input adds nothing and never throws.
TEST(OutreachCandidates, MalformedDocumentsAddNothing) {
  // The cases go from a wrong document type down to wrong types deep inside: numbers, null and
  // false as ids, objects where lists belong, and a numeric `deliver_after`. An id of another type
  // must not be turned into text, or the record with id 5 and status UNREAD would be listed.
  const std::vector<Json> replies = {
      nullptr,
      Json::array({1, 2}),
      "text",
      Json{{"data", Json::array()}},
      Json{{"data", {{"items", "no list"}}}},
      Json{{"data", {{"items", Json::array({1, "x", nullptr, Json::array()})}}}},
      Json{{"items", Json::array({{{"id", 5}, {"item_id", 7}, {"status", "UNREAD"}},
                                  {{"msg_id", nullptr}, {"share_id", false}, {"status", "DELIVERED"}}})}},
      Json{{"data", {{"reply_rhythm", "x"}, {"pending_messages", {{"a", 1}}}}}},
      Json{{"data", {{"reply_rhythm", {{"pending_messages", Json::array({{{"msg_id", "q"}, {"status", "QUEUED_ON_PHONE"},
                                                                          {"deliver_after", 17}}})}}}}}},
      Json{{"data", {{"reality_bridge", Json::array()}, {"outbound_gate", "x"}, {"slow_letters", {{"id", "x"}}}}}},
  };
  for (const Json& reply : replies) {
    // Each reply goes through every collector with one shared state, since a broken document may
    // reach a reader it was not shaped for.
    OutboxState state = fresh();
    collectOutboundMessages(reply, state);
    collectEcologyDeliveries(reply, state);
    // The real clock does no harm here: a due time that cannot be read is not due at any moment.
    collectReadyReplies(reply, std::chrono::system_clock::now(), state);
    collectShares(reply, state);
    collectDeskItems(reply, kDeskNoteSource, state);
    collectDeskItems(reply, kSlowLetterSource, state);
    collectCommonGround(reply, state);
    EXPECT_TRUE(state.items.empty()) << reply.dump();
    // A claim wanted without a listed item would ask for a message that nobody gets to see.
    EXPECT_FALSE(state.claimWanted) << reply.dump();
  }
}

}  // namespace
}  // namespace velkin
