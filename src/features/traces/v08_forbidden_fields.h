// The member names that the composable-body and emergent-echoes routes refuse in a partner
// request (the encounters and living-traces routes use the shared list of living/kit/partner_field_checks.h).
// A name is compared with each top-level member name of the request, trimmed and lower-cased;
// nested objects are not looked into. Each test gives the forbidden name found, or "".
#pragma once

#include "common/json.h"

#include <array>
#include <string>
#include <string_view>

namespace velkin {

// Names that would let a request speak for the companion or set identity or scoring fields.
inline constexpr std::array<std::string_view, 13> v08ComposableBodyForbiddenFields = {
    "uid",     "user_id",    "owner_uid",              "local_owner_uid", "actor_side",      "by",           "author_side",
    "subject", "capability", "has_subject_capability", "intimacy_score",  "affection_score", "favorability"};
// The same without "affection_score".
inline constexpr std::array<std::string_view, 12> v08EmergentForbiddenFields = {
    "uid",     "user_id",    "owner_uid",              "local_owner_uid", "actor_side",  "by", "author_side",
    "subject", "capability", "has_subject_capability", "intimacy_score",  "favorability"};

std::string v08ComposableBodyHasForbiddenField(const Json& request);
std::string v08EmergentHasForbiddenField(const Json& request);

}  // namespace velkin
