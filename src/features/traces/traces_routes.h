// The living-traces family's routes under /api/v08: each binds its handler (the v0.8 frame,
// v08_frame.h) to its row of the partner route table, with the row's body cap.
#pragma once

namespace velkin {

class PartnerRouteBindings;

// Binds /api/v08/composable-body, /api/v08/v03-encounters, /api/v08/emergent-echoes and
// /api/v08/living-traces.
void registerTracesRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
