// The partner's actions of each deep route, with their field rules (deep_fields.h). A route
// refuses every action its table does not list with 403 FORBIDDEN_PARTNER_ACTION. Each table is
// defined beside its builders: agency_actions.cpp, crossmodal_actions.cpp, runtime_actions.cpp
// and common_ground_actions.cpp.
#pragma once

#include "features/deep/deep_route.h"

#include <span>

namespace velkin {

std::span<const DeepAction> v02AgencyDepthActions();
std::span<const DeepAction> v02CrossmodalActions();
std::span<const DeepAction> v02RuntimeMigrationActions();
std::span<const DeepAction> v02CommonGroundActions();

}  // namespace velkin
