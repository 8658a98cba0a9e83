// The proactive status: whether the companion is raising a ping right now, and the unified outbox
// behind it (outbox_candidates.h). Evaluated anew on every call by the tray's letter poller, the
// proactive route and the talk presence, each with its own per-call limit; nothing is cached.
//
//   1. the reminder settings (conversation/profile/proactive_config.h) and the local quiet window, from the
//      outreach clock's minute of the day; disabled or quiet: the base status, no network at all;
//   2. the day port probed (240 ms); when it is open, eight phone reads in parallel, each with the
//      limit, waited for at most the limit + 180 ms (a read not answered by then has failed);
//   3. the companion's state holds outreach back (needing space, a severe low mood): `suppressed`
//      with its reason and nothing listed;
//   4. the day service's own quiet hours, the outbound messages, then (outside those quiet hours)
//      the other sources in order; the open future questions also while the port is closed;
//   5. at most one background claim of due messages per evaluation.
//
// It never fails: a failed read, a failed store read or a malformed document only reduces what
// the status holds. Many evaluations may run at once.
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"

#include <chrono>
#include <string>

namespace velkin {

class Desktop;

inline constexpr std::chrono::milliseconds kProactiveCallLimit{1150};

// The status object: ok, config, in_quiet_hours, pending_ping, pending_items, ready_reply_count,
// unread_count, and suppressed with suppressed_reason when the companion's state holds outreach
// back. A limit of zero or less means kProactiveCallLimit.
Json evaluateProactiveStatusWithTimeout(Desktop& desk, std::chrono::milliseconds limit);

// "IN_SPACE", "SEVERE_LOW_MOOD" or "" from the tension read. Only a good read (no error, 200, a
// document) whose `data` is an object can hold outreach back.
std::string proactiveSuppressionReason(const PhoneReply& tension);

}  // namespace velkin
