// The boot link, one-time pairing links and the pairing access route.
#pragma once

#include <cstddef>
#include <string_view>

namespace velkin {

class RouteTable;

inline constexpr std::size_t kMaxLivePairTokens = 8;

// "/__velkin_boot", "/__velkin_pair" and "/api/v07/pair-access".
void registerPairingRoutes(RouteTable& table);

}  // namespace velkin
