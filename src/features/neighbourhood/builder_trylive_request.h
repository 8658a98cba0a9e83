// The try-live bench's request rules that the v07 field kinds do not state, as pure functions of
// the page's body: the disturbances injected into a trial hour and the edges blocked for a route
// rehearsal. Each gives the members sent upstream (none when the list is absent, null or comes
// out empty) or the refusing code.
#pragma once

#include "common/json.h"
#include "features/neighbourhood/request_rule.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace velkin {

inline constexpr std::array<std::string_view, 4> kTrialInjections = {"rain", "roadblock", "seat_taken", "restart_gap"};
inline constexpr std::size_t kBlockedEdgesLooked = 16;

// {injections}: a list whose every element is a string that, trimmed and lower-cased, is one of
// kTrialInjections, else "INVALID_TRYLIVE_INJECTIONS" (a text instead of a list included); the
// words in their first order, each once. An empty list sends nothing.
RuleOutcome trialInjections(const Json& body);

// {blocked_edges}: a list, else "INVALID_BLOCKED_EDGES"; only its first 16 elements are looked at,
// each a string (else "INVALID_BLOCKED_EDGES") cut to 64 (v04TruncateRunes); empty ones dropped.
// Sends nothing when none remains.
RuleOutcome blockedEdges(const Json& body);

}  // namespace velkin
