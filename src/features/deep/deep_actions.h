// The partner's actions of each deep route, with their field rules (deep_fields.h). A route
// refuses every action its table does not list with 403 FORBIDDEN_PARTNER_ACTION; the tables are
// empty until the routes' actions are built, so for now every post is refused and nothing is sent.
#pragma once

#include "features/deep/deep_route.h"

#include <span>

namespace velkin {

std::span<const DeepAction> v02AgencyDepthActions();
std::span<const DeepAction> v02CrossmodalActions();
std::span<const DeepAction> v02RuntimeMigrationActions();
std::span<const DeepAction> v02CommonGroundActions();

}  // namespace velkin
