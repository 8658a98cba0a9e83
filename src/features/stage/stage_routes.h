// The room stage's partner routes: each binds its handler to its row of the partner route table
// (living/kit/partner_route_table.h). The stage modes and twists add their lines here.
#pragma once

namespace velkin {

class PartnerRouteBindings;

void registerStageRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
