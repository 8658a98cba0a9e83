// Every route family of the desktop, mounted into the one route table: the desktop's own
// families first, then the registries of the partner generation (living/kit/route_registry.h), which
// mount the rows that the partner families have bound, in their fixed order. The running desktop
// and the tests mount through mountRoutes alike.
#pragma once

namespace velkin {

class RouteTable;

void mountRoutes(RouteTable& table);

}  // namespace velkin
