#include "features/drawers/drawers_routes.h"

#include "features/drawers/desk_routes.h"
#include "features/drawers/window_keepsake_routes.h"

namespace velkin {

void registerDrawerRoutes(PartnerRouteBindings& bindings) {
  bindDeskRoute(bindings);
  bindWindowKeepsakeRoute(bindings);
}

}  // namespace velkin
