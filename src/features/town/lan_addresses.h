// The LAN bridge's address rules, pure over their inputs:
//
//   lanBindAddress        which address the phone server listens on: the trimmed request when it
//                         begins with "127.0.0.1:" (a loopback address, any port; "127.0.0.1:"
//                         alone means port 0), otherwise the fallback (the desktop's default,
//                         normally "0.0.0.0:0": every interface, a system-chosen port).
//   detectPrivateLanIPv4  the address shown in the phone's URL: over the interfaces that are up
//                         and running and not loopback, their IPv4 addresses (an IPv4-mapped IPv6
//                         address counts as its IPv4 address) that are neither loopback nor
//                         link-local; the first 192.168.0.0/16 address wins at once, else the first
//                         in 10.0.0.0/8 or 172.16.0.0/12; else (or when listing failed) "127.0.0.1".
//   peerOnLocalNetwork    whether a phone's address may use the bridge at all: a loopback peer, or
//                         a private peer (10/8, 172.16/12, 192.168/16) inside the subnet of a
//                         private IPv4 address of an interface that is up and running.
//   lanClientAddress      the host part of "ip:port" (the whole text when it has no port part,
//                         "lan-device" when it is empty).
#pragma once

#include "common/result.h"
#include "platform/net_interfaces.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

using InterfaceListing = Result<std::vector<InterfaceAddress>>;

inline constexpr std::string_view kLanLoopbackPrefix = "127.0.0.1:";

std::string lanBindAddress(std::string_view requested, std::string_view fallback);
std::string detectPrivateLanIPv4(const InterfaceListing& listing);
bool peerOnLocalNetwork(std::string_view remoteAddr, const InterfaceListing& listing);
std::string lanClientAddress(std::string_view remoteAddr);

}  // namespace velkin
