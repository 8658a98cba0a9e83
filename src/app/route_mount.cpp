#include "app/route_mount.h"

#include "backend/identity_routes.h"
#include "backend/reader_routes.h"
#include "backend/session_routes.h"
#include "backend/sup_routes.h"
#include "backend/talk_routes.h"
#include "features/stage/asset_routes.h"
#include "living/route_registry.h"
#include "server/page_routes.h"
#include "server/pairing_routes.h"
#include "server/route_table.h"
#include "server/shell_routes.h"

namespace velkin {

namespace {

// Each partner family that has landed binds its handlers to its rows of the partner route table.
PartnerRouteBindings bindPartnerFamilies() {
  PartnerRouteBindings bindings;
  registerStageAssetRoutes(bindings);
  return bindings;
}

}  // namespace

void mountRoutes(RouteTable& table) {
  registerSupRoutes(table);
  registerTalkRoutes(table);
  registerPageAssetRoutes(table);
  registerIdentityRoutes(table);
  registerSessionRoutes(table);
  registerReaderRoutes(table);
  registerShellRoutes(table);
  registerPairingRoutes(table);
  registerPageRoute(table);
  registerV05Routes(table, bindPartnerFamilies());
}

}  // namespace velkin
