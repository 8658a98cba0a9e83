/*
 * Passes a given route table on to the stage's asset routes and does nothing for a null one.
 */
#include "living/route_registry.h"

#include "features/stage/asset_routes.h"
#include "server/route_table.h"

namespace velkin {

void registerV05Routes(RouteTable* table) {
  if (table == nullptr) return;
  registerV05StageAssetRoutes(*table);
}

}  // namespace velkin
