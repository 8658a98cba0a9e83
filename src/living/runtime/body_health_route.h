// /api/health: the companion's body-health reading, relayed from the day service as it came.
#pragma once

namespace velkin {

class RouteTable;

// GET relays GET /api/phone/body/health (no port probe first) with status 200: the day service's
// document exactly as it came, whatever its status, or, when no document came, {"ok": false,
// "available": false, "error": <the error>}. Every other method, HEAD included: 405 {"ok":
// false, "error": "method_not_allowed"}. Takes no lock of the runtime.
void registerBodyHealthRoute(RouteTable& table);

}  // namespace velkin
