// The boot link, one-time pairing links and the pairing access route.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

class Desktop;
class RouteTable;

// A boot link that works once, within about a minute, for a program other than the window (the
// default browser, a line on standard output that another local user could see in time): the
// reusable boot token never goes onto another program's command line. hash (may be empty) is kept.
std::string oneTimeBootLink(Desktop& desk, std::string_view hash);

// "/__velkin_boot", "/__velkin_pair" and "/api/v07/pair-access".
void registerPairingRoutes(RouteTable& table);

}  // namespace velkin
