// The bodies of the chat turn routes: the turn request (talkReq) and the blocking reply (talkResp).
#pragma once

#include "common/json.h"
#include "common/record_decode.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velkin {

// The body of /api/talk and /api/talk/stream.
struct TalkReq {
  std::string text;             // the user's message; trimmed before use
  bool urgent = false;          // the user knocks because it is urgent
  std::string urgentMsgID;      // "urgent_msg_id": the phone-mailbox message the knock is about
  std::string urgentMessageID;  // "urgent_message_id": the same, preferred when not blank
  std::string channelMode;      // "channel_mode": the page's talk mode ("room", "wechat", "workbench")

  // urgent_message_id trimmed when not blank, else urgent_msg_id trimmed.
  std::string resolvedUrgentMessageID() const;
  // urgent, or a resolved urgent message id.
  bool isUrgent() const;
};

// "text", "urgent", "urgent_msg_id", "urgent_message_id", "channel_mode".
void bindFields(RecordFields& fields, TalkReq& req);

// The reply of /api/talk (every member has a default, so that designated initialisers stay
// warning-free).
struct TalkResp {
  bool ok = false;
  std::string status{};
  std::string runID{};
  std::string output{};  // "reply" carries the same text, and is left out when it is empty
  std::string reason{};  // always present, "" on success
  std::int64_t tookMs = 0;
  bool stopTriggered = false;             // left out when false
  bool aftercare = false;                 // left out when false
  std::optional<OrderedJson> deferred{};  // left out when absent
};

// {"ok", "status", "run_id", "output", "reply"?, "reason", "took_ms", "stop_triggered"?,
//  "aftercare"?, "deferred"?} in this order.
OrderedJson talkRespJson(const TalkResp& resp);

}  // namespace velkin
