// Whether something listens on a loopback port, beside the loopback transport
// (common/loopback_http.h): a TCP connection to 127.0.0.1 is opened and closed, nothing is sent.
#pragma once

#include <chrono>

namespace velkin {

// True when a TCP connection to 127.0.0.1:port opens within the time; ports outside 1..65535
// are never open.
bool portOpenTimeout(int port, std::chrono::milliseconds timeout);
inline bool portOpen(int port) { return portOpenTimeout(port, std::chrono::milliseconds(240)); }

}  // namespace velkin
