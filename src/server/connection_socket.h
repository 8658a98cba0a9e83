// The socket of a connection the server accepted, and whether its peer has gone.
//
// The HTTP library hands a streaming reply no socket and only learns that a client has left
// when a write fails; a stream that is silent for minutes would hold its worker that long. The
// socket is found by the connection's two ports, once per stream, among this process's open
// descriptors; checking it costs one poll() with no wait.
#pragma once

namespace velkin {

// The descriptor whose local port is localPort and whose peer's port is remotePort, or -1.
int findConnectionSocket(int localPort, int remotePort);

// True when the peer has closed or reset the connection (or the descriptor is no socket).
bool socketPeerClosed(int fd);

}  // namespace velkin
