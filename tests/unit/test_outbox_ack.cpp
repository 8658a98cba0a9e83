// Which record a proactive dismissal or acknowledgement is about, the ids it stores, and the
// operation key of an outbound acknowledgement.
#include "features/outreach/outbox_ack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkin {
namespace {

// An item id, where given, names the record before the ping id does, and an explicit kind
// overrides the one its prefix implies: "outbox:m6" sent with "deferred_ready" becomes a deferred
// reply with id m6. Kinds are trimmed and lower-cased, and "deferred_ready" is stored as
// "deferred_reply_ready".
TEST(OutboxAck, TargetsResolveFromThePingIdTheItemIdAndTheKind) {
  struct Case {
    ProactiveRequest body;
    bool outbound;
    const char* itemID;
    const char* kind;
    std::vector<std::string> dismissed;
  };
  auto req = [](const char* ping, const char* item = "", const char* kind = "", const char* id = "") {
    ProactiveRequest r;
    r.pingID = ping;
    r.itemID = item;
    r.itemKind = kind;
    r.id = id;
    return r;
  };
  // In the first row the ping is trimmed, then the part after the prefix is trimmed again to q1.
  // The dismissal keeps both the spelling that was sent and the normal form, since either may be
  // looked up later. "outbox:" alone is outbound with an empty item id, so callers cannot take
  // outbound to mean that an id exists.
  const std::vector<Case> cases = {
      {req(" outbox-deferred: q1 "), true, "q1", "deferred_reply_ready", {"outbox-deferred: q1", "outbox-deferred:q1"}},
      {req("outbox:m1", "m1", "Proactive_Outreach "), true, "m1", "proactive_outreach", {"outbox:m1"}},
      {req("outbox:m1"), true, "m1", "proactive_outreach", {"outbox:m1"}},
      {req("out_77"), true, "out_77", "proactive_outreach", {"out_77", "outbox:out_77"}},
      {req("raw-1", "", "deferred_ready"), true, "raw-1", "deferred_reply_ready", {"raw-1", "outbox-deferred:raw-1"}},
      {req("raw-2", "", " PROACTIVE_OUTREACH"), true, "raw-2", "proactive_outreach", {"raw-2", "outbox:raw-2"}},
      {req("raw-3", "", "share"), false, "", "share", {"raw-3"}},
      {req("ready-reply-msg1"), false, "", "", {"ready-reply-msg1"}},
      {req("eco:r9"), false, "", "", {"eco:r9"}},
      {req("note:n1"), false, "", "", {"note:n1"}},
      {req("", " outbox-deferred:q3"), true, "q3", "deferred_reply_ready", {"outbox-deferred:q3"}},
      {req("", "m4"), true, "m4", "proactive_outreach", {"m4", "outbox:m4"}},
      {req("", "", "", " id-5 "), false, "", "", {"id-5"}},
      {req("p-6", "outbox:m6", "deferred_ready"), true, "m6", "deferred_reply_ready", {"p-6", "outbox-deferred:m6"}},
      {req("outbox:"), true, "", "proactive_outreach", {"outbox:"}},
      {req(""), false, "", "", {}},
  };
  for (const Case& c : cases) {
    const OutboxAckTarget t = resolveOutboxAckTarget(c.body);
    const std::string name = c.body.pingID + "|" + c.body.itemID + "|" + c.body.itemKind;
    EXPECT_EQ(t.outbound, c.outbound) << name;
    EXPECT_EQ(t.itemID, c.itemID) << name;
    EXPECT_EQ(t.itemKind, c.kind) << name;
    // Order counts here: the id as sent comes first, then the normal form, and equal spellings are
    // stored once.
    EXPECT_EQ(outboxDismissalCandidates(t), c.dismissed) << name;
  }
}

// The key is cut to 128 characters as a whole: "desk_dismiss_" takes 13, which leaves 115 of the
// 200. Replacement works per byte, so 名字, six bytes in UTF-8, becomes six underscores after the
// separator. Colon, dot and dash survive, and a blank action counts as "ack".
TEST(OutboxAck, OperationKeysAreSanitisedAndCut) {
  struct Case {
    const char* action;
    std::string itemID;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"ack_read", "m1", "desk_ack_read_m1"},
      {"", "m1", "desk_ack_m1"},
      {"  ", " a/b c:d.e-f ", "desk_ack_a_b_c:d.e-f"},
      {"ack_delivered", "名字", "desk_ack_delivered_______"},
      {"dismiss", std::string(200, 'x'), "desk_dismiss_" + std::string(128 - 13, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(buildUnifiedOutboxOpKey(c.action, c.itemID), c.key) << c.itemID;
  EXPECT_EQ(sanitizeUnifiedOutboxIDPart("   "), "");
}

// Success needs a 2xx status and no `ok` of false; a missing `ok` is accepted, as the 201 row
// shows. The item status is read independently, so a refused answer can still report ACKED. The
// status inside data goes before the top-level ones, and there `current_status` goes before
// `status`.
TEST(OutboxAck, TheStandingAnswerGivesTheAcknowledgement) {
  struct Case {
    const char* name;
    PhoneReply answer;
    bool ok;
    const char* status;
  };
  auto reply = [](int status, Json doc) {
    PhoneReply r;
    r.status = status;
    r.doc = std::move(doc);
    return r;
  };
  PhoneReply broken;
  broken.error = "connection refused";
  broken.transport = TransportFailure::refused;
  const std::vector<Case> cases = {
      {"data status", reply(200, {{"ok", true}, {"data", {{"status", " READ "}}}, {"item_status", "X"}}), true, "READ"},
      {"top-level status only", reply(201, {{"current_status", "DELIVERED"}, {"status", "ignored"}}), true, "DELIVERED"},
      {"ok false", reply(200, {{"ok", false}, {"data", {{"outbound_status", "ACKED"}}}}), false, "ACKED"},
      {"not 2xx", reply(404, {{"ok", true}}), false, ""},
      {"no answer", broken, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outboundAnswerSucceeded(c.answer), c.ok) << c.name;
    EXPECT_EQ(outboundItemStatus(c.answer), c.status) << c.name;
  }
}

}  // namespace
}  // namespace velkin
