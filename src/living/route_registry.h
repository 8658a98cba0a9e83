// The route families that the living-world runtime mounts into the route table.
#pragma once

namespace velkin {

class RouteTable;

// Mounts the families of the v05 generation (for now the stage's asset routes).
void registerV05Routes(RouteTable* table);

}  // namespace velkin
