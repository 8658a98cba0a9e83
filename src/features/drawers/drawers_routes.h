// The everyday drawers: the partner routes of the companion's home and outdoor life under
// /api/v07/. Each drawer binds its handlers to its rows of the partner route table.
#pragma once

namespace velkin {

class PartnerRouteBindings;

void registerDrawerRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
