// The proactive status evaluated in-process against the stand-in day service: the gates that read
// nothing, the companion's state holding outreach back, the service's own quiet hours, a slow
// read, the claim of due messages, and the tray's letter source.
#include "app/tray_proactive.h"
#include "common/files.h"
#include "common/text.h"
#include "conversation/profile/proactive_config.h"
#include "features/outreach/proactive_status.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// A desktop on a stand-in day service, its local clock at the minute the test sets (noon unless
// it says otherwise).
class Outreach {
 public:
  // The clock is a lambda over this that reads minute_ on each call, so setMinute works on a
  // desktop already built. It also ties the desktop to this object's address; the atomic member
  // rules out copying or moving it.
  explicit Outreach(bool laidOut = false)
      : desk_({.dayPort = day_.port(),
               .layOutBackend = laidOut,
               .outreachClock = {.now = {}, .localMinuteOfDay = [this] { return minute_.load(); }}}) {}

  DaySim& day() { return day_; }
  TestDesktop& desktop() { return desk_; }
  void setMinute(int minute) { minute_ = minute; }
  // The quiet window is fixed at 23:30 to 07:30, the same one baseStatus expects.
  void setSettings(bool enabled, std::vector<std::string> dismissed = {}) {
    saveProactiveConfig(desk_.appDir(), enabled, "23:30", "07:30", std::move(dismissed));
  }
  Json evaluate(std::chrono::milliseconds limit = kProactiveCallLimit) {
    return evaluateProactiveStatusWithTimeout(desk_.desk(), limit);
  }
  std::string tavik(const std::string& name) const {
    return joinPath(joinPath(desk_.backend()["profile"].get<std::string>(), "tavik"), name);
  }

 private:
  // The order of these members matters: desk_ is built from day_.port() and its clock reads
  // minute_, so it comes last and is destroyed first. The minute is atomic because an evaluation
  // may read it from another thread.
  std::atomic<int> minute_{12 * 60};
  DaySim day_;
  TestDesktop desk_;
};

// Keeps the listed order, which the tests rely on. at() throws on a missing key, so a malformed
// status fails the test at once.
std::vector<std::string> itemIDs(const Json& status) {
  std::vector<std::string> ids;
  for (const Json& item : status.at("pending_items")) ids.push_back(item.at("id").get<std::string>());
  return ids;
}

// Sets no status code, so a case that needs a failing read writes its rule out. delay_ms is added
// only for a positive delay.
Json rule(const std::string& path, Json reply, int delayMs = 0) {
  Json r = {{"method", "GET"}, {"path", path}, {"json", std::move(reply)}};
  if (delayMs > 0) r["delay_ms"] = delayMs;
  return r;
}

Json outboundReply(Json items, bool quiet = false) {
  return Json{{"ok", true}, {"data", {{"quiet_hours_active", quiet}, {"items", std::move(items)}}}};
}

// The complete status when nothing was read. Compared as a whole, so an added field such as
// suppressed would fail too.
Json baseStatus(bool inQuietHours, bool enabled) {
  return Json{{"ok", true},
              {"config",
               {{"enabled", enabled}, {"quiet_start", "23:30"}, {"quiet_end", "07:30"}, {"dismissed_ids", Json::array()}}},
              {"in_quiet_hours", inQuietHours},
              {"pending_ping", nullptr},
              {"pending_items", Json::array()},
              {"ready_reply_count", 0},
              {"unread_count", 0}};
}

TEST(ProactiveStatus, DisabledOrQuietGivesTheBaseStatusAndAsksNothing) {
  struct Case {
    bool enabled;
    int minute;
    bool quiet;
  };
  Outreach o;
  // The window wraps midnight: minute 180 (03:00) lies before its end at 450, minute 1410 (23:30)
  // is its start and already counts as quiet, and noon, 720, is outside. in_quiet_hours is
  // reported even with outreach disabled. Enabled at noon is not in the list, because that
  // combination does ask the service.
  for (const Case& c : {Case{false, 12 * 60, false}, Case{false, 3 * 60, true}, Case{true, 3 * 60, true},
                        Case{true, 23 * 60 + 30, true}}) {
    o.setSettings(c.enabled);
    o.setMinute(c.minute);
    EXPECT_EQ(o.evaluate(), baseStatus(c.quiet, c.enabled)) << c.enabled << " " << c.minute;
  }
  EXPECT_TRUE(o.day().journal().empty());
}

TEST(ProactiveStatus, TheStandInsOutboxInOrderAndADismissedIdLeavesIt) {
  Outreach o(true);
  const Json status = o.evaluate();
  const std::vector<std::string> ids = itemIDs(status);
  // Outbound first (the acknowledged, withheld and private records held back), then the shares,
  // the desk note, the companion's delivered letter and the open future question.
  ASSERT_GE(ids.size(), 5u) << status;
  EXPECT_EQ(ids[0], "outbox:ob-care-1");
  EXPECT_EQ(ids[1], "outbox-deferred:ob-ready-1");
  // The ping is simply the first listed item, so the order of the sources decides what the partner
  // sees first.
  EXPECT_EQ(status["pending_ping"], status["pending_items"][0]);
  EXPECT_TRUE(endsWith(status["pending_ping"]["title"].get<std::string>(), "看窗外天气变了，顺手提醒你"));
  EXPECT_EQ(status["unread_count"], ids.size());
  EXPECT_EQ(status["ready_reply_count"], 1);
  for (const char* held : {"outbox:ob-acked-1", "outbox:ob-withheld-1", "outbox:ob-private-1", "note:dn-2",
                                  "letter:letter-2", "fq:fq_5f6a7b8c9d"}) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::string(held)), 0) << held;
  }
  for (const char* listed : {"share:share-tide-3", "note:dn-1", "letter:letter-1", "fq:fq_0a1b2c3d4e"}) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::string(listed)), 1) << listed;
  }
  EXPECT_EQ(ids.back(), "fq:fq_0a1b2c3d4e");
  // One evaluation reads each of these paths once, although it lists several kinds of item. This
  // has to be checked before the second evaluate() below adds its own reads.
  EXPECT_EQ(o.day().journal("/api/phone/outbound/pending").size(), 1u);
  EXPECT_EQ(o.day().journal("/api/phone/v02/common-ground").size(), 1u);

  // The spaces around the id are deliberate: it must still match after trimming. The item behind
  // it then moves to the front and the unread count drops by one.
  o.setSettings(true, {" outbox:ob-care-1 "});
  const Json dismissed = o.evaluate();
  EXPECT_EQ(itemIDs(dismissed).front(), "outbox-deferred:ob-ready-1");
  EXPECT_EQ(dismissed["unread_count"], ids.size() - 1);
}

TEST(ProactiveStatus, WithTheDayServiceDownOnlyOpenFutureQuestionsAreListed) {
  Outreach o(true);
  // Replaces the questions file before the status is evaluated. q1 has an empty reflection and is
  // open; q2 has one, so it counts as answered and must not be listed.
  ASSERT_TRUE(writeFileAtomic(o.tavik("future_questions.json"), dumpJson(Json{
      {"items", Json::array({{{"id", "q1"}, {"artifact_id", "work-1"}, {"artifact_title", "海堤风物记"},
                              {"question", "下一版会写到灯塔吗？"}, {"reflection", ""},
                              {"created_at", "2026-01-02T03:04:05+08:00"}},
                             {{"id", "q2"}, {"artifact_id", "work-1"}, {"question", "答过了"}, {"reflection", "嗯"}}})},
      {"schema", "velkin.future_questions.v1"}}), 0600).ok());
  o.day().stop();
  const Json status = o.evaluate();
  const Json item = {{"id", "fq:q1"},
                     {"kind", "question"},
                     {"source_id", "q1"},
                     {"title", "写《海堤风物记》时留下的问题"},
                     {"body", "下一版会写到灯塔吗？"},
                     {"at", "2026-01-02T03:04:05+08:00"},
                     {"reply_prompt", "你之前记挂着的问题「下一版会写到灯塔吗？」，我们现在聊聊吧。"}};
  EXPECT_EQ(status["pending_items"], Json::array({item}));
  EXPECT_EQ(status["pending_ping"], item);
  EXPECT_EQ(status["ready_reply_count"], 0);
  EXPECT_EQ(status["unread_count"], 1);
  EXPECT_EQ(status["in_quiet_hours"], false);
}

TEST(ProactiveStatus, TheCompanionsStateHoldsOutreachBack) {
  struct Case {
    const char* name;
    Json tensionRule;
    std::string reason;  // "" when nothing is held back
  };
  auto tension = [](Json data) { return rule("/api/phone/emotion/tension", Json{{"ok", true}, {"data", std::move(data)}}); };
  // Space is checked before low mood, so the first case reports IN_SPACE although both hold. "
  // HEAVY " counts after trimming and lowering the case, while "mild" holds nothing back. Flags
  // must be real booleans: "true" as text and 1 are ignored. A 500 is ignored despite its
  // in_space, and so is an in_space placed beside data instead of inside it; a failed or odd read
  // never blocks outreach.
  const std::vector<Case> cases = {
      {"space wins over the low mood", tension({{"need_space", {{"active", true}}}, {"severe_low_mood", true}}), "IN_SPACE"},
      {"a quarrel's space", tension({{"quarrel", {{"in_space", true}}}}), "IN_SPACE"},
      {"heavy in capitals", tension({{"low_mood", {{"level", " HEAVY "}}}}), "SEVERE_LOW_MOOD"},
      {"severe flag", tension({{"low_mood", {{"severe", true}}}}), "SEVERE_LOW_MOOD"},
      {"mild", tension({{"low_mood", {{"level", "mild"}}}}), ""},
      {"flag as text", tension({{"in_space", "true"}, {"severe_low_mood", 1}}), ""},
      {"failed read", {{"method", "GET"}, {"path", "/api/phone/emotion/tension"}, {"status", 500},
                       {"json", {{"ok", true}, {"data", {{"in_space", true}}}}}}, ""},
      {"data no object", rule("/api/phone/emotion/tension", Json{{"ok", true}, {"data", Json::array({1})}, {"in_space", true}}), ""},
  };
  Outreach o(true);
  for (const Case& c : cases) {
    o.day().setScenario({{"rules", Json::array({c.tensionRule})}});
    const Json status = o.evaluate();
    // These cases also need a non-empty list; without that, a status that had lost its items for
    // another reason would pass.
    if (c.reason.empty()) {
      EXPECT_FALSE(status.contains("suppressed")) << c.name;
      EXPECT_FALSE(status["pending_items"].empty()) << c.name;
      continue;
    }
    EXPECT_EQ(status["suppressed"], true) << c.name;
    EXPECT_EQ(status["suppressed_reason"], c.reason) << c.name;
    // Future questions included: nothing is listed.
    EXPECT_EQ(status["pending_items"], Json::array()) << c.name;
    EXPECT_EQ(status["pending_ping"], nullptr) << c.name;
    EXPECT_EQ(status["ready_reply_count"], 0) << c.name;
  }
}

TEST(ProactiveStatus, TheServicesQuietHoursLetOnlyMessagesDeliverableNowThrough) {
  Outreach o(true);
  // Of the three, "later" lacks deliverable_now, "held" has it but is also marked
  // quiet_hours_held, and "now" has it with no hold. Both conditions must be met, so one message
  // gets through.
  o.day().setScenario({{"rules", Json::array({rule(
      "/api/phone/outbound/pending",
      outboundReply(Json::array({{{"id", "later"}, {"status", "UNREAD"}, {"text", "晚点再说"}},
                                 {{"id", "held"}, {"status", "UNREAD"}, {"deliverable_now", true}, {"quiet_hours_held", true}},
                                 {{"id", "now"}, {"status", "UNREAD"}, {"deliverable_now", true}, {"text", "门口有你的快递"}}}),
                    true))})}});
  const Json status = o.evaluate();
  // The local clock stands at noon, so this true can come only from the service's
  // quiet_hours_active.
  EXPECT_EQ(status["in_quiet_hours"], true);
  EXPECT_EQ(itemIDs(status), std::vector<std::string>{"outbox:now"}) << "no other source, no future question";
  EXPECT_EQ(status["pending_ping"]["body"], "门口有你的快递");
}

// The outbox read hangs past every limit: the status comes back on the call's own bound, without it.
TEST(ProactiveStatus, ASlowReadCountsAsFailedAndTheCallKeepsItsBound) {
  Outreach o;
  o.day().setScenario({{"rules", Json::array({rule("/api/phone/outbound/pending",
                                                   outboundReply(Json::array({{{"id", "slow"}, {"status", "UNREAD"}}})),
                                                   kHangPastEveryLimitMs)})}});
  const Json status = o.evaluate();
  const std::vector<std::string> ids = itemIDs(status);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "outbox:slow"), 0);
  // The desk note comes from another read, so finding it shows that the hanging one didn't take
  // the rest down with it.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "note:dn-1"), 1) << "the other reads still count";
}

TEST(ProactiveStatus, ADueQueuedMessageIsListedAndClaimedOnce) {
  Outreach o;
  const auto now = std::chrono::system_clock::now();
  // Two messages are a minute or two overdue and one is an hour away. The offsets are taken from a
  // single now, wide enough that the test's own running time can't change which ones are due.
  o.day().setScenario({{"pending_messages",
                        Json::array({{{"msg_id", "due-1"}, {"status", "QUEUED_ON_PHONE"}, {"preview_text", "晚饭？"},
                                      {"partner_text_preview", "晚饭想吃什么？"}, {"deliver_after", rfc3339Local(now - 60s)}},
                                     {{"msg_id", "due-2"}, {"status", "QUEUED_ON_PHONE"}, {"deliver_after", rfc3339Local(now - 120s)}},
                                     {{"msg_id", "later"}, {"status", "QUEUED_ON_PHONE"},
                                      {"deliver_after", rfc3339Local(now + 3600s)}}})}});
  const Json status = o.evaluate();
  const std::vector<std::string> ids = itemIDs(status);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "ready-reply-due-1"), 1) << status;
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "ready-reply-later"), 0);
  EXPECT_EQ(status["ready_reply_count"], 3) << "two due here and the outbox's ready reply";
  // The claim runs in the background: wait for it (the rhythm's read is journaled on the path too).
  const auto end = std::chrono::steady_clock::now() + 10s;
  // posted() looks at POSTs alone, so the GET on this path doesn't end the wait early. After ten
  // seconds the loop gives up and the size check below fails.
  while (o.day().posted("/api/phone/autonomy/rhythm").empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  const std::vector<Json> claims = o.day().posted("/api/phone/autonomy/rhythm");
  ASSERT_EQ(claims.size(), 1u);
  // One claim covers both due messages and names neither of them.
  EXPECT_EQ(claims[0], (Json{{"action", "claim_ready_messages"}}));
}

TEST(ProactiveStatus, TheTraysLetterSourceGivesTheOutboundMessageAsThePing) {
  Outreach o;
  // This record has outbound_id and no id, and its status is DELIVERED, not UNREAD. It must still
  // be listed, under the outbox: prefix.
  o.day().setScenario({{"rules", Json::array({rule("/api/phone/outbound/pending",
                                                   outboundReply(Json::array({{{"outbound_id", "tray-1"},
                                                                               {"status", "DELIVERED"},
                                                                               {"text", "想你了"}}})))})}});
  // trayProactiveStatusSource returns a callable; the second pair of parentheses runs it, here on
  // the test's own thread.
  const Json status = trayProactiveStatusSource(o.desktop().desk())();
  EXPECT_EQ(status["pending_ping"]["id"], "outbox:tray-1");
  EXPECT_EQ(status["pending_ping"]["body"], "想你了");
  EXPECT_EQ(status["pending_ping"]["title"], "TA轻轻敲了敲门，给你留了句话");
}

}  // namespace
}  // namespace velkin
