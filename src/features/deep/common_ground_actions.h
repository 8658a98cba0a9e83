// The common-ground route's seven partner actions. partner_clarify (also the missing action)
// carries the partner's word on a shared item or a moved object and prepares the specific action
// it stands for, which the route posts instead when the day service refuses the general one as
// unknown or malformed. The three specific actions may be posted directly. None of these four
// carries an operation key. The three closure actions (a rationale revised, a missed moment's
// material, a contribution to a work written together) carry one, and actor_side "partner".
#pragma once

#include "common/json.h"
#include "features/deep/deep_fields.h"

#include <string_view>

namespace velkin {

// Whether a rationale revision reaches for the companion's side: an owner flag, a rationale of
// the companion's, or the first side member given naming someone other than the partner
// (attempt); a side member that is not a string (badType). The first finding decides.
struct RationaleAttempt {
  bool attempt = false;
  bool badType = false;
};
RationaleAttempt isV02ClosureSubjectRationaleAttempt(const Json& request);

// The three closure actions' payloads without action and operation key (contrib_id included);
// any other action is refused 403 FORBIDDEN_PARTNER_ACTION.
DeepBuild buildV02ClosureCommonGroundPayload(std::string_view action, const Json& request);

}  // namespace velkin
