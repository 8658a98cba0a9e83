/*
 * Hands four route records to the v0.8 frame, which looks up each row's body cap by the record's
 * pattern and binds one handler to it.
 */
#include "features/traces/traces_routes.h"

#include "features/traces/composable_body_route.h"
#include "features/traces/emergent_echoes_route.h"
#include "features/traces/encounters_route.h"
#include "features/traces/living_traces_route.h"
#include "features/traces/v08_frame.h"

namespace velkin {

void registerTracesRoutes(PartnerRouteBindings& bindings) {
  bindV08Route(bindings, composableBodyRoute());
  bindV08Route(bindings, encountersRoute());
  bindV08Route(bindings, emergentEchoesRoute());
  bindV08Route(bindings, livingTracesRoute());
}

}  // namespace velkin
