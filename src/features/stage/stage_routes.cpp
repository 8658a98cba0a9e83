#include "features/stage/stage_routes.h"

#include "features/stage/snapshot_route.h"

namespace velkin {

void registerStageRoutes(PartnerRouteBindings& bindings) { bindStageSnapshotRoute(bindings); }

}  // namespace velkin
