/*
 * Decides which addresses the phone bridge binds, shows and accepts, by turning addresses into
 * host-order 32-bit numbers so that a range test is one mask and one compare. Interface rows are
 * filtered by usable, converted by ipv4Of and then tested against the address blocks. Peer text
 * goes through lanClientAddress and parseIPv4 to reach the same form. Nothing is kept between
 * calls.
 */
#include "features/town/lan_addresses.h"

#include "common/text.h"

#include <arpa/inet.h>

#include <cstdint>
#include <optional>

namespace velkin {

namespace {

struct IPv4Net {
  std::uint32_t address;
  std::uint32_t mask;
};

std::uint32_t fromBytes(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

bool isMappedIPv4(const std::array<std::uint8_t, 16>& a) {
  for (int i = 0; i < 10; ++i) {
    if (a[i] != 0) return false;
  }
  return a[10] == 0xff && a[11] == 0xff;
}

// The row's IPv4 address and mask (an IPv4-mapped IPv6 address as its last four bytes).
std::optional<IPv4Net> ipv4Of(const InterfaceAddress& row) {
  if (!row.ipv6) return IPv4Net{fromBytes(row.address.data()), fromBytes(row.netmask.data())};
  if (!isMappedIPv4(row.address)) return std::nullopt;
  return IPv4Net{fromBytes(row.address.data() + 12), fromBytes(row.netmask.data() + 12)};
}

bool inBlock(std::uint32_t a, std::uint32_t block, int bits) {
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (a & mask) == block;
}

bool isLoopback(std::uint32_t a) { return inBlock(a, 0x7f000000u, 8); }
bool isLinkLocal(std::uint32_t a) { return inBlock(a, 0xa9fe0000u, 16); }
bool is192168(std::uint32_t a) { return inBlock(a, 0xc0a80000u, 16); }
bool is10Or172(std::uint32_t a) { return inBlock(a, 0x0a000000u, 8) || inBlock(a, 0xac100000u, 12); }
bool isPrivate(std::uint32_t a) { return is192168(a) || is10Or172(a); }

std::string dotted(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xff) + "." + std::to_string((a >> 8) & 0xff) +
         "." + std::to_string(a & 0xff);
}

bool usable(const InterfaceAddress& row) { return row.up && row.running && !row.loopback; }

std::optional<std::uint32_t> parseIPv4(std::string_view text) {
  in_addr parsed{};
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string s(text);
  if (::inet_pton(AF_INET, s.c_str(), &parsed) != 1) return std::nullopt;
  return ntohl(parsed.s_addr);
}

}  // namespace

std::string lanBindAddress(std::string_view requested, std::string_view fallback) {
  const std::string_view trimmedRequest = trimSpace(requested);
  if (startsWith(trimmedRequest, kLanLoopbackPrefix)) return std::string(trimmedRequest);
  return std::string(fallback);
}

std::string detectPrivateLanIPv4(const InterfaceListing& listing) {
  if (!listing.ok()) return "127.0.0.1";
  std::optional<std::uint32_t> remembered;
  for (const InterfaceAddress& row : listing.value()) {
    if (!usable(row)) continue;
    const auto net = ipv4Of(row);
    if (!net || isLoopback(net->address) || isLinkLocal(net->address)) continue;
    if (is192168(net->address)) return dotted(net->address);
    // Only remembered, since a later row may still hold a 192.168 address, which wins.
    if (!remembered && is10Or172(net->address)) remembered = net->address;
  }
  return remembered ? dotted(*remembered) : "127.0.0.1";
}

bool peerOnLocalNetwork(std::string_view remoteAddr, const InterfaceListing& listing) {
  // An empty peer becomes "lan-device", which fails to parse and is refused like any other text
  // that is not dotted IPv4.
  const auto peer = parseIPv4(lanClientAddress(remoteAddr));
  if (!peer) return false;
  if (isLoopback(*peer)) return true;
  if (!isPrivate(*peer) || !listing.ok()) return false;
  for (const InterfaceAddress& row : listing.value()) {
    if (!usable(row)) continue;
    const auto net = ipv4Of(row);
    if (!net || !isPrivate(net->address)) continue;
    if ((net->address & net->mask) == (*peer & net->mask)) return true;
  }
  return false;
}

std::string lanClientAddress(std::string_view remoteAddr) {
  if (remoteAddr.empty()) return "lan-device";
  if (remoteAddr.front() == '[') {
    const auto close = remoteAddr.find(']');
    if (close != std::string_view::npos) return std::string(remoteAddr.substr(1, close - 1));
  }
  const auto colon = remoteAddr.rfind(':');
  if (colon == std::string_view::npos || remoteAddr.find(':') != colon) return std::string(remoteAddr);
  return std::string(remoteAddr.substr(0, colon));
}

}  // namespace velkin
