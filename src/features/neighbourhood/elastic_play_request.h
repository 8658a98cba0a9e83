// The elastic play's request rule that the v07 field kinds do not state, as a pure function of the
// page's body.
#pragma once

#include "common/json.h"
#include "features/neighbourhood/request_rule.h"

namespace velkin {

// {expected_head_revision} for a notebook append, never a refusal: a string clipped to 96
// characters (v04TruncateRunes) and sent as a string when something is left ("7" stays "7"); any
// other value that reads as an integer (asInt64Value: 7, or 7.9 as 7) sent as an integer;
// anything else (absent, null, true, an object) left out.
RuleOutcome expectedHeadRevision(const Json& body);

}  // namespace velkin
