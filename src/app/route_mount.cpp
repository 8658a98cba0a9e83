/*
 * Fills the caller's route table by running the families' register functions in a fixed sequence.
 * Some take the table itself; the partner families take a PartnerRouteBindings instead, which is
 * handed over together with the table in a single call to registerV05Routes. A new family
 * therefore belongs in one of two lists, depending on which of the two objects its function takes.
 */
#include "app/route_mount.h"

#include "conversation/channels/channel_routes.h"
#include "conversation/diagnostics/diagnostics_routes.h"
#include "conversation/identity/identity_routes.h"
#include "conversation/sessions/reader_routes.h"
#include "conversation/sessions/session_routes.h"
#include "conversation/profile/settings_routes.h"
#include "conversation/gateway/sup_routes.h"
#include "conversation/talk/talk_routes.h"
#include "features/deep/deep_routes.h"
#include "features/deep/honest_routes.h"
#include "features/drawers/drawers_routes.h"
#include "features/inner/inner_routes.h"
#include "features/neighbourhood/neighbourhood_routes.h"
#include "features/outreach/outreach_routes.h"
#include "features/stage/asset_routes.h"
#include "features/stage/stage_routes.h"
#include "features/stage/window_roof_routes.h"
#include "features/town/living_agency_routes.h"
#include "features/town/lan_mobile_routes.h"
#include "features/town/living_world_routes.h"
#include "features/works/works_routes.h"
#include "features/traces/traces_routes.h"
#include "lifecycle/backup_routes.h"
#include "lifecycle/install_routes.h"
#include "lifecycle/setup_routes.h"
#include "lifecycle/suitcase_routes.h"
#include "lifecycle/update_routes.h"
#include "living/runtime/body_health_route.h"
#include "living/runtime/living_control_routes.h"
#include "living/kit/route_registry.h"
#include "living/world/town_routes.h"
#include "server/page_routes.h"
#include "server/pairing_routes.h"
#include "server/route_table.h"
#include "server/shell_routes.h"

namespace velkin {

namespace {

// Each partner family that has landed binds its handlers to its rows of the partner route table.
PartnerRouteBindings bindPartnerFamilies() {
  // One object passes through all the calls below and collects their handlers; the route table is
  // not touched here. A family dropped from this list would be absent from what registerV05Routes
  // receives, although its code still builds.
  PartnerRouteBindings bindings;
  registerLivingControlRoutes(bindings);
  registerStageAssetRoutes(bindings);
  registerStageRoutes(bindings);
  registerTownRoutes(bindings);
  registerTracesRoutes(bindings);
  bindModelTestRoute(bindings);
  registerWorksRoutes(bindings);
  registerInnerRoutes(bindings);
  registerDrawerRoutes(bindings);
  registerLivingAgencyRoutes(bindings);
  registerNeighbourhoodRoutes(bindings);
  registerSetupRoutes(bindings);
  registerOutreachRoutes(bindings);
  registerBackupRoutes(bindings);
  registerSuitcaseRoutes(bindings);
  registerDeepRoutes(bindings);
  // The honest envelope: the honest-UX row (the wave-B routes are mounted below).
  registerHonestRoutes(bindings);
  return bindings;
}

}  // namespace

// The table is filled in place and nothing is returned, so a caller has no result to check.
void mountRoutes(RouteTable& table) {
  registerSupRoutes(table);
  registerTalkRoutes(table);
  registerBodyHealthRoute(table);
  registerPageAssetRoutes(table);
  registerIdentityRoutes(table);
  registerSettingsRoutes(table);
  registerChannelRoutes(table);
  registerDiagnosticsRoutes(table);
  registerSessionRoutes(table);
  registerReaderRoutes(table);
  registerShellRoutes(table);
  registerPairingRoutes(table);
  registerInstallRoutes(table);
  registerUpdateRoutes(table);
  registerV05WindowRoofRoutes(table);
  registerPageRoute(table);
  // The argument is evaluated before the call, so all the partner binding has finished when
  // registerV05Routes starts. The bindings are a temporary that no later line can reach: a handler
  // meant for a partner row has to be bound inside bindPartnerFamilies.
  registerV05Routes(table, bindPartnerFamilies());
  // After the registries, in this order: the wave-B routes, the living world, the LAN bridge's
  // control route.
  registerV02WaveBRoutes(table);
  registerV05LivingWorldRoutes(table);
  registerLanMobileControlRoute(table);
}

}  // namespace velkin
