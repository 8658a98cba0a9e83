// The two v0.9 partner routes of the living town: /api/v09/living-agency (living_agency_route.h)
// and /api/v09/world-commitments (world_commitments_route.h), both on the common front of
// agency_route.h.
#pragma once

namespace velkin {

class PartnerRouteBindings;

// Binds handleV09LivingAgency and handleV09WorldCommitments to their rows of the partner route
// table, and compiles the redaction patterns before the server serves.
void registerLivingAgencyRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
