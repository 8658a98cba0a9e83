// The neighbourhood and ecology routes: the partner proxies of the companion's everyday town life,
// each a family of the /api/v07 frame (living/kit/v07_frame.h) in a file of its own: the town ecology
// (ecology_route.h), embodied social life (embodied_social_route.h), the clock (clock_route.h),
// the street and yard (v04_neighborhood_route.h), the playful days (v04_elastic_play_route.h)
// and the builder's try-live bench (builder_trylive_route.h).
#pragma once

namespace velkin {

class PartnerRouteBindings;

// Binds each family to its row of the partner route table, with the row's body cap.
void registerNeighbourhoodRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
