// The town ecology's request rules that the v07 field kinds do not state, as pure functions of the
// page's body (or of the rebuilt request): the stipend amount, the outbound quota with its quiet
// hours and channels, the local quiet hours a quota request carries, and the older request forms
// the day service may still want.
#pragma once

#include "common/json.h"
#include "features/neighbourhood/request_rule.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velkin {

// `amount_cents` as an integer (asInt64Value: 1500.7 is 1500, "3000" is 3000) from 1 to
// 10,000,000; nullopt for anything else, absent included.
std::optional<std::int64_t> stipendAmountCents(const Json& body);

// The outbound quota's members, in the day service's names:
//  - the caps daily_proactive_cap, weekly_proactive_cap, monthly_letter_cap,
//    daily_proactive_quota, daily_max_messages, daily_limit and backoff_streak_limit, each present
//    one an integer from 0 to 200 ("INVALID_OUTBOUND_QUOTA_CAP"); without daily_proactive_cap, it
//    takes daily_max_messages, else daily_limit;
//  - the times quiet_hours_start, quiet_hours_end, quiet_start_hhmm and quiet_end_hhmm, each one
//    given as a non-blank string read by normalizeHHMM into "HH:MM" ("INVALID_QUIET_HOURS_HHMM");
//    times of other types are ignored;
//  - enabled_channels (enabledChannels; "INVALID_ENABLED_CHANNELS").
// A body that gives none of them: "EMPTY_OUTBOUND_QUOTA_CONFIG".
RuleOutcome outboundQuotaRequest(const Json& body);

// enabled_channels as sent upstream: an object keeps its boolean members under their names
// cleaned (NUL removed, trimmed) and cut to 48 characters, blank names left out; a list keeps its
// non-blank strings cleaned and cut to 48. nullopt for any other value.
std::optional<Json> enabledChannels(const Json& value);

// The desktop's quiet hours a quota request changes: quiet_start_hhmm, else quiet_hours_start,
// and quiet_end_hhmm, else quiet_hours_end (each only as a non-empty string).
struct QuietHoursChange {
  std::optional<std::string> start;
  std::optional<std::string> end;
  bool any() const { return start || end; }
};
QuietHoursChange quietHoursChangeOf(const Json& request);

// The older forms:
//  - withdraw_stipend: {action, escrow_id: the escrow id, else the stipend id}, without a key;
//  - configure_outbound_quota: {action, daily_proactive_quota (else the daily cap),
//    quiet_start_hhmm (else quiet_hours_start), quiet_end_hhmm (else quiet_hours_end),
//    backoff_streak_limit}, each only when there is one; null when none is.
Json olderWithdrawStipend(const Json& rebuilt);
Json olderOutboundQuota(const Json& rebuilt);

}  // namespace velkin
