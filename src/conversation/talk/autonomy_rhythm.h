// The companion's reply rhythm as the before-talk gate reads it: whether the day service defers
// this turn's reply to the companion's mailbox, the guidance it gives for the turn, and how a
// reply ended (the context the rhythm records after the turn). Pure: no input or output.
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// The first guidance line of a turn that answers a message left waiting in the mailbox.
inline constexpr std::string_view kBusyReplyHint =
    "[忙完接话回信] 你刚忙完手头的事，现在正主动接回对方刚才留下的那句话，自然接话即可，不需要客服式道歉。";

// The `data.turn_decision` object of an "evaluate_turn" reply that counts: no transport error,
// status 200, `ok` true, `data` an object. Null otherwise.
const Json* rhythmTurnDecision(const PhoneReply& reply);
const Json* rhythmTurnDecision(const PhoneReply&& reply) = delete;  // the pointer would outlive the reply

// Whether the turn decision defers the reply: `delivery_mode` is exactly "DEFERRED_HOURS".
bool defersReply(const Json& turnDecision);

// The deferred document of the turn: delivery_mode "DEFERRED_HOURS", then msg_id, queued_at,
// deliver_after, delay_minutes, reason_code and status_line as the rhythm gave them (null when
// absent), is_service_error false and not_cold_war true.
OrderedJson deferredDocument(const Json& turnDecision);

// The rhythm's `turn_guidance`, trimmed, when it is a string; "" otherwise.
std::string rhythmGuidance(const Json& turnDecision);

// The turn's guidance: the non-blank lines, trimmed, joined by one line feed.
std::string joinGuidanceLines(const std::vector<std::string_view>& lines);

// How a reply ended, for "record_turn_context".
struct ReplyContext {
  std::string topicLabel;  // the last 36 characters of the trimmed reply
  std::string reason;      // "MID_TELLING", "ASKED_USER" or "COMPLETED_TURN"
  bool holdThread = false; // true but for "COMPLETED_TURN"
};

// None for a blank reply.
std::optional<ReplyContext> replyContextOf(std::string_view reply);

}  // namespace velkin
