/*
 * Gathers the eight drawer routes behind one call, so that the caller needs to know none of the
 * drawers' own headers.
 */
#include "features/drawers/drawers_routes.h"

#include "features/drawers/desk_routes.h"
#include "features/drawers/home_hearth_routes.h"
#include "features/drawers/long_companionship_routes.h"
#include "features/drawers/outing_places_routes.h"
#include "features/drawers/somatic_comfort_routes.h"
#include "features/drawers/wardrobe_pocket_routes.h"
#include "features/drawers/window_keepsake_routes.h"
#include "features/drawers/workbench_curio_routes.h"

namespace velkin {

// Each call is handed the same bindings object; a new drawer needs its header above and its call
// here.
void registerDrawerRoutes(PartnerRouteBindings& bindings) {
  bindDeskRoute(bindings);
  bindWindowKeepsakeRoute(bindings);
  bindWorkbenchCurioRoute(bindings);
  bindHomeHearthRoute(bindings);
  bindSomaticComfortRoute(bindings);
  bindWardrobePocketRoute(bindings);
  bindOutingPlacesRoute(bindings);
  bindLongCompanionshipRoute(bindings);
}

}  // namespace velkin
