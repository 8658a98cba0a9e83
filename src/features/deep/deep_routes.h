// The five deep routes: their records and their registration.
//
//   /api/v07/v02-agency-depth          GET, POST   agency_depth
//   /api/v07/v02-crossmodal            GET, POST   crossmodal
//   /api/v07/v02-runtime-migration     GET, POST   runtime_migration (runtime_migration.h), also
//   /api/v02/governance, /api/v07/v02-governance   served by the same handler
//   /api/v07/v02-common-ground         GET, POST   common_ground (a missing action is partner_clarify)
//   /api/v07/v02-recall-projection     GET         recall_projection
//
// The partner registry (registerV02DeepRoutes, route_registry.h) mounts them with the table's
// body caps; the runtime handler is bound once, to its first pattern, and the two governance
// patterns share it.
#pragma once

#include "features/deep/deep_route.h"

namespace velkin {

class PartnerRouteBindings;

const DeepRoute& v02AgencyDepthRoute();
const DeepRoute& v02CrossmodalRoute();
const DeepRoute& v02RuntimeMigrationRoute();
const DeepRoute& v02CommonGroundRoute();
const DeepRoute& v02RecallProjectionRoute();

void registerDeepRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
