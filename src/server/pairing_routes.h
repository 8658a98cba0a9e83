// The boot link, one-time pairing links and the pairing access route.
#pragma once

namespace velkin {

class RouteTable;

// "/__velkin_boot", "/__velkin_pair" and "/api/v07/pair-access".
void registerPairingRoutes(RouteTable& table);

}  // namespace velkin
