// The supervisor's routes: /api/sup/status (any method: the status document) and
// /api/sup/restart (POST: restarts the gateway in the background and answers at once).
#pragma once

namespace velkin {

class RouteTable;

void registerSupRoutes(RouteTable& table);

}  // namespace velkin
