// What a proactive POST decides before it talks to anybody: which record the user's dismissal or
// acknowledgement is about, the ids it stores, the operation key of an outbound acknowledgement,
// and the page's account of the acknowledgement from the answer that stands. Pure functions.
//
// Target of an acknowledgement action ("dismiss", "ack", "ack_read", "claim", "ack_delivered"):
//   ping id     the trimmed ping_id, else the trimmed id, else the item id
//   item id     the trimmed item_id without a leading "outbox-deferred:" or "outbox:" (trimmed
//               again); without one, a ping id "outbox-deferred:<x>", "outbox:<x>" gives x, a
//               ping id "out_…" gives itself, and any other ping id gives itself only when the
//               kind names an outbound kind ("proactive_outreach", "deferred_reply_ready",
//               "deferred_ready"); anything else has no outbound record
//   kind        trimmed and lower-cased; "deferred_ready" is "deferred_reply_ready"; an empty one
//               is "deferred_reply_ready" after "outbox-deferred:", else "proactive_outreach"
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "living/kit/phone_types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// The POST body of /api/v07/proactive (unknown members ignored; a wrong type refuses the body).
struct ProactiveRequest {
  std::string action;
  std::optional<bool> enabled;
  std::string quietStart;
  std::string quietEnd;
  std::string pingID;
  std::string id;
  std::string itemID;
  std::string itemKind;
  std::string status;
  std::string transportReceiptID;
};
void bindFields(RecordFields& fields, ProactiveRequest& body);

inline constexpr std::string_view kOutboxPrefix = "outbox:";
inline constexpr std::string_view kOutboxDeferredPrefix = "outbox-deferred:";
inline constexpr std::string_view kDeferredReplyKind = "deferred_reply_ready";
inline constexpr std::string_view kOutreachKind = "proactive_outreach";
inline constexpr std::size_t kOutboxOpKeyBytes = 128;

struct OutboxAckTarget {
  std::string pingID;
  bool outbound = false;  // the action is about an outbound record of the day service
  std::string itemID;     // that record's id (may be empty: then nothing goes upstream)
  std::string itemKind;
  bool hasOutboundItem() const { return outbound && !itemID.empty(); }
};

OutboxAckTarget resolveOutboxAckTarget(const ProactiveRequest& body);

// The id of an outbound record as the status lists it: "outbox-deferred:<id>" for a ready reply,
// else "outbox:<id>".
std::string canonicalOutboxID(const OutboxAckTarget& target);
// The ids a dismissal stores: the ping id, then the canonical id when it differs; none empty.
std::vector<std::string> outboxDismissalCandidates(const OutboxAckTarget& target);

// Trimmed; every byte outside A-Z a-z 0-9 . _ : - becomes "_".
std::string sanitizeUnifiedOutboxIDPart(std::string_view part);
// "desk_<action>_<item id>", both parts sanitised, an empty action as "ack", at most 128 bytes.
std::string buildUnifiedOutboxOpKey(std::string_view action, std::string_view itemID);

// No transport error, HTTP 2xx and an `ok` that is not false.
bool outboundAnswerSucceeded(const PhoneReply& answer);
// The record's status the answer reports: from its data object, else from the answer; "" when none.
std::string outboundItemStatus(const PhoneReply& answer);
// The reply's outbound_ack: {ok, item_id, item_kind, action, item_status, http_status, steps}.
Json outboundAckJson(const OutboxAckTarget& target, std::string_view action, const PhoneReply& standing,
                     const std::vector<std::string>& steps);

}  // namespace velkin
