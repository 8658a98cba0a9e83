// Every route family of the desktop, mounted into the one route table: the desktop's own
// families first, then the registries of the partner generations in their fixed order. The
// running desktop and the tests mount through mountRoutes alike.
#pragma once

namespace velkin {

class RouteTable;

void mountRoutes(RouteTable& table);

// The families of the v05 generation, in their order (for now the stage's scripts and sheets).
void registerV05Routes(RouteTable& table);

}  // namespace velkin
