#include "features/stage/stage_routes.h"

#include "features/stage/mini_companion.h"
#include "features/stage/snapshot_route.h"

namespace velkin {

void registerStageRoutes(PartnerRouteBindings& bindings) {
  bindStageSnapshotRoute(bindings);
  bindMiniCompanionRoute(bindings);
}

}  // namespace velkin
