// The socket of a connection the server accepted, below the HTTP library: writes that go out
// whole in as few calls as the kernel allows, whether the peer has gone, and the socket's names.
//
// The library's own writes wait twice on the socket before every send and send a reply's head
// and body apart; the server writes through sendWhole instead (httplib_server.h). A stream that is
// silent for minutes learns that its client has gone from socketPeerClosed, at the cost of one
// poll() with no wait.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace velkin {

// Sends every byte of the parts, in their order, in one call where the socket's buffer takes
// them all; where it is full, waits for room at most `limit` each time. False once the connection
// failed or the limit passed (what went out by then stays sent).
bool sendWhole(int fd, std::span<const std::string_view> parts, std::chrono::milliseconds limit);

// True when the peer has closed or reset the connection (or the descriptor is no socket).
bool socketPeerClosed(int fd);

// Whether a write would go out now, or once there is room within `limit`; false when the peer
// has gone or the limit passed.
bool socketWritable(int fd, std::chrono::milliseconds limit);

// Whether a read would return at once (bytes, or the peer's end), now or within `limit`; false
// when the limit passed with nothing to read.
bool socketReadable(int fd, std::chrono::milliseconds limit);

// An address of the socket: its own (local) or its peer's, as "ip" and port; empty and -1 when it
// has none.
struct SocketName {
  std::string ip;
  int port = -1;
};
SocketName socketLocalName(int fd);
SocketName socketPeerName(int fd);

}  // namespace velkin
