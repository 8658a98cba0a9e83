/*
 * Gathers the stage's route bindings behind one call, so that the caller needs none of the
 * individual route headers; the same bindings object is handed to each in turn.
 */
#include "features/stage/stage_routes.h"

#include "features/stage/co_reading.h"
#include "features/stage/hatch_world.h"
#include "features/stage/mini_companion.h"
#include "features/stage/snapshot_route.h"
#include "features/stage/workbench_mode.h"
#include "features/stage/twists_route.h"

namespace velkin {

void registerStageRoutes(PartnerRouteBindings& bindings) {
  bindStageSnapshotRoute(bindings);
  bindWorkbenchModeRoute(bindings);
  bindHatchWorldRoute(bindings);
  bindCoReadingRoute(bindings);
  bindMiniCompanionRoute(bindings);
  bindStageTwistsRoute(bindings);
}

}  // namespace velkin
