// The pure parts of a chat turn: the request's urgent message id, the blocking reply's form, the
// mailbox entries an urgent turn clears, and the verdict when no day service can judge a reply.
#include "conversation/talk/reply_text.h"
#include "conversation/talk/talk_records.h"
#include "conversation/talk/turn_gate.h"
#include "conversation/talk/urgent_mailbox.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Ids are trimmed, and urgent_message_id is preferred to urgent_msg_id unless it is blank. An id
// outweighs an explicit "urgent": false, as the m2 case shows.
TEST(TalkReq, TheUrgentMessageIdAndUrgency) {
  const struct {
    const char* body;
    const char* id;
    bool urgent;
  } cases[] = {
      {R"({"text":"x"})", "", false},
      {R"({"text":"x","urgent":true})", "", true},
      {R"({"text":"x","urgent_msg_id":" m1 "})", "m1", true},  // an id alone makes the turn urgent
      {R"({"text":"x","urgent":false,"urgent_message_id":" m2 ","urgent_msg_id":"m1"})", "m2", true},
      {R"({"text":"x","urgent_message_id":"  ","urgent_msg_id":"m1"})", "m1", true},
  };
  for (const auto& c : cases) {
    TalkReq req;
    // A body that fails to decode ends the test here, before the getters read a half-filled
    // request.
    ASSERT_TRUE(decodeRecord(c.body, req).ok()) << c.body;
    EXPECT_EQ(req.resolvedUrgentMessageID(), c.id) << c.body;
    EXPECT_EQ(req.isUrgent(), c.urgent) << c.body;
  }
}

// The dumped text is compared, not the parsed value, because key order matters and Chinese must
// appear unescaped. The six keys of the first case are present even when empty or zero. reply
// repeats output but appears only when there is output, and the flags and deferred appear only
// when set.
TEST(TalkResp, KeysInTheirOrderWithTheOptionalOnesLeftOut) {
  EXPECT_EQ(dumpJson(talkRespJson({.ok = false, .reason = "提交失败：x"})),
            R"({"ok":false,"status":"","run_id":"","output":"","reason":"提交失败：x","took_ms":0})");
  EXPECT_EQ(dumpJson(talkRespJson({.ok = true, .status = "completed", .runID = "r1", .output = "好", .tookMs = 12})),
            R"({"ok":true,"status":"completed","run_id":"r1","output":"好","reply":"好","reason":"","took_ms":12})");
  OrderedJson deferred = OrderedJson::object();
  deferred["delivery_mode"] = "DEFERRED_HOURS";
  EXPECT_EQ(dumpJson(talkRespJson({.ok = true, .status = "deferred", .stopTriggered = true, .aftercare = true,
                                   .deferred = deferred})),
            R"({"ok":true,"status":"deferred","run_id":"","output":"","reason":"","took_ms":0,)"
            R"("stop_triggered":true,"aftercare":true,"deferred":{"delivery_mode":"DEFERRED_HOURS"}})");
}

// Wraps a pending list in the shape of the day service's answer: under data.reply_rhythm, or
// directly under data when nested is false.
Json rhythmDoc(const Json& pending, bool nested = true) {
  if (!nested) return {{"ok", true}, {"data", {{"pending_messages", pending}}}};
  return {{"ok", true}, {"data", {{"reply_rhythm", {{"pending_messages", pending}}}}}};
}

// An entry whose id equals the given one is taken alone, whatever its status or text: m3 is still
// queued and 别的话 does not match it. Otherwise the turn's text must begin with the entry's preview
// and the entry must be ready. Without an id it must be urgent too; with the unknown id mX that
// condition falls away, so m4 joins m1.
TEST(UrgentMailbox, SelectsTheAnsweredEntries) {
  // The entries vary on purpose: a padded id, a lower-case status, id in place of msg_id, text in
  // place of preview_text, and both forms of ellipsis.
  const Json ready = {{"msg_id", " m1 "}, {"status", "ready_to_reply"}, {"urgent", true}, {"preview_text", "今天风大吗…"}};
  const Json readyDots = {{"id", "m2"}, {"status", "READY_TO_REPLY"}, {"urgent", true}, {"text", "我们去海边..."}};
  const Json queued = {{"msg_id", "m3"}, {"status", "QUEUED_ON_PHONE"}, {"urgent", true}, {"preview_text", "今天风大吗"}};
  const Json notUrgent = {{"msg_id", "m4"}, {"status", "READY_TO_REPLY"}, {"preview_text", "今天风大吗"}};
  const Json noID = {{"status", "READY_TO_REPLY"}, {"urgent", true}, {"user_text", "今天风大吗"}};
  // The bare string shows that an element which is not an object is skipped without spoiling the
  // rest of the list.
  const Json list = Json::array({ready, readyDots, queued, notUrgent, noID, "not an entry"});
  const struct {
    const char* name;
    Json doc;
    const char* msgID;
    const char* text;
    std::vector<std::string> ids;
  } cases[] = {
      {"the id alone, whatever the entry", rhythmDoc(list), "m3", "别的话", {"m3"}},
      {"preview without its ellipsis begins the text", rhythmDoc(list), "", "今天风大吗？窗外怎么样", {"m1"}},
      {"\"...\" removed as well", rhythmDoc(list), "", " 我们去海边走走 ", {"m2"}},
      {"an id asks for ready entries even when not urgent", rhythmDoc(list), "mX", "今天风大吗", {"m1", "m4"}},
      {"the text must begin with the preview", rhythmDoc(list), "", "风大吗", {}},
      {"the list directly under data", rhythmDoc(list, false), "", "今天风大吗", {"m1"}},
      {"an empty nested list falls back to data's own",
       {{"data", {{"reply_rhythm", {{"pending_messages", Json::array()}}}, {"pending_messages", list}}}}, "m4", "", {"m4"}},
      {"no data object", Json{{"ok", true}}, "m1", "今天风大吗", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selectUrgentPendingIDs(c.doc, c.msgID, c.text), c.ids) << c.name;
  }
}

// The status is trimmed and compared without regard to case, and an empty one counts as completed.
// The wording matters as well: an English refusal falls back even though its status is completed.
TEST(OfflineVerdict, PassesACompletedReplyAndFallsBackOtherwise) {
  // A pass leaves replacement and reason empty, so the reply stands as it is; a fallback supplies
  // both.
  const ReplyVerdict pass{"PASS", "", ""};
  const ReplyVerdict fallback{"SAFE_FALLBACK", std::string(kSafeFallbackReply), "UPSTREAM_SAFETY_REFUSAL_N03"};
  const struct {
    const char* reply;
    const char* status;
    ReplyVerdict verdict;
  } cases[] = {
      {"好的，晚安", "completed", pass},
      {"好的，晚安", " COMPLETED ", pass},
      {"好的，晚安", "", pass},
      {"", "refused", fallback},
      {"好的", "failed", fallback},
      {"I'm sorry, but I can't help", "completed", fallback},
  };
  for (const auto& c : cases) {
    const ReplyVerdict v = offlineAdultTurnVerdict(c.reply, c.status);
    EXPECT_EQ(v.decision, c.verdict.decision) << c.reply << " / " << c.status;
    EXPECT_EQ(v.replacement, c.verdict.replacement) << c.reply;
    EXPECT_EQ(v.reason, c.verdict.reason) << c.reply;
  }
}

}  // namespace
}  // namespace velkin
