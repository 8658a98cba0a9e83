// The machine's network interface addresses, as getifaddrs lists them: one row per address of an
// interface, in the system's order, with the interface's state flags. Only IP addresses are
// listed (IPv4, and IPv6 as its 16 bytes); rows of other families are left out.
//
// Pure consumers (the LAN bridge's address choice and peer rule) take the rows as data, so tests
// feed them made-up interfaces.
#pragma once

#include "common/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velkin {

struct InterfaceAddress {
  std::string name;
  bool up = false;        // IFF_UP
  bool running = false;   // IFF_RUNNING (Linux keeps an interface without carrier up)
  bool loopback = false;  // IFF_LOOPBACK
  bool ipv6 = false;      // address and netmask hold 16 bytes, else their first 4
  std::array<std::uint8_t, 16> address{};
  std::array<std::uint8_t, 16> netmask{};
};

// Every IP address of every interface; an error when the system cannot list them.
Result<std::vector<InterfaceAddress>> listInterfaceAddresses();

}  // namespace velkin
