/*
 * Gives each of the four deep routes an empty table, so none of their actions is listed.
 */
#include "features/deep/deep_actions.h"

namespace velkin {

std::span<const DeepAction> v02AgencyDepthActions() { return {}; }
std::span<const DeepAction> v02CrossmodalActions() { return {}; }
std::span<const DeepAction> v02RuntimeMigrationActions() { return {}; }
std::span<const DeepAction> v02CommonGroundActions() { return {}; }

}  // namespace velkin
