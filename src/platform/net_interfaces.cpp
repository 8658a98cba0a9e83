/*
 * Turns the system's linked list of interface addresses into rows that own their data. Entries
 * without an IP address are skipped, and the system's list is freed once the rows have been
 * copied. An interface with several addresses therefore appears several times under the same name.
 */
#include "platform/net_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace velkin {

namespace {

template <std::size_t N>
void copyBytes(std::array<std::uint8_t, 16>& to, const void* from) {
  // Bytes past N are left alone, so an IPv4 row keeps zeros in its last 12.
  std::memcpy(to.data(), from, N);
}

// Copies an IPv4 or IPv6 socket address; false for other families (and none).
bool readAddress(const sockaddr* sa, bool ipv6, std::array<std::uint8_t, 16>& to) {
  // The system may list an entry without a netmask; the target array then stays as it was.
  if (!sa) return false;
  if (!ipv6 && sa->sa_family == AF_INET) {
    copyBytes<4>(to, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
    return true;
  }
  if (ipv6 && sa->sa_family == AF_INET6) {
    copyBytes<16>(to, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
    return true;
  }
  return false;
}

}  // namespace

Result<std::vector<InterfaceAddress>> listInterfaceAddresses() {
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return Error{std::string("list interfaces: ") + std::strerror(errno)};
  std::vector<InterfaceAddress> rows;
  for (const ifaddrs* it = head; it; it = it->ifa_next) {
    if (!it->ifa_addr) continue;
    const int family = it->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    InterfaceAddress row;
    row.name = it->ifa_name ? it->ifa_name : "";
    row.up = (it->ifa_flags & IFF_UP) != 0;
    row.running = (it->ifa_flags & IFF_RUNNING) != 0;
    row.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
    row.ipv6 = family == AF_INET6;
    // The result can be ignored: the family was checked above, so this copy succeeds.
    readAddress(it->ifa_addr, row.ipv6, row.address);
    // A missing mask, or one of another family, leaves all zeros, which a reader cannot tell from
    // a real zero mask.
    readAddress(it->ifa_netmask, row.ipv6, row.netmask);
    rows.push_back(std::move(row));
  }
  ::freeifaddrs(head);
  return rows;
}

}  // namespace velkin
