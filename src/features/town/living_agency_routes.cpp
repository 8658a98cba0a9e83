/*
 * Joins each partner route to its handler: a handler passes its own AgencyRoute to the shared
 * serveAgencyRoute, and registration takes the URL pattern from that same object, so the bound
 * path and the served route stay in step.
 */
#include "features/town/living_agency_routes.h"

#include "features/town/agency_redaction.h"
#include "features/town/agency_route.h"
#include "features/town/living_agency_route.h"
#include "features/town/world_commitments_route.h"
#include "living/kit/route_registry.h"

namespace velkin {

namespace {

void handleV09LivingAgency(Desktop& desk, const Request& r, ReplyWriter& w) {
  serveAgencyRoute(desk, r, w, v09LivingAgencyRoute());
}

void handleV09WorldCommitments(Desktop& desk, const Request& r, ReplyWriter& w) {
  serveAgencyRoute(desk, r, w, v09WorldCommitmentsRoute());
}

}  // namespace

void registerLivingAgencyRoutes(PartnerRouteBindings& bindings) {
  warmV09Redaction();
  bindings.bind(v09LivingAgencyRoute().pattern, handleV09LivingAgency);
  bindings.bind(v09WorldCommitmentsRoute().pattern, handleV09WorldCommitments);
}

}  // namespace velkin
