// The cpp-httplib server under HttpServer. It reads each connection itself, with the library's
// keep-alive rules (request count, idle limit, per-operation time-outs), for two reasons:
//
//  - The library refuses (400, no body) a request line whose target holds a second "?", though a
//    query value may hold a raw "?": the query is all that follows the first "?". So the library
//    is given each request line with every later "?" written "%3F", and the request gets its
//    target back, as sent, before the security chain and the routes see it.
//  - Debian builds the library with zlib and brotli, and it then compresses every text and JSON
//    reply, on every request, whenever the request accepts it; brotli at its top quality makes the
//    page take about 150 ms instead of 2. Over loopback that saves nothing, so "Accept-Encoding" is
//    dropped before routing and every reply goes out as it is (identity).
//  - Writes: the library waits on the socket twice before every send and sends a reply's head and
//    body apart. Here a head that announces a body is held back and goes out with the body's first
//    bytes in one send (sendWhole of connection_socket.h); a head without a body, or with a
//    streamed (chunked) one, goes out at once, so a stream's client sees its head before the first
//    frame. Waiting happens only when the socket's buffer is full, within the write time-out.
//  - Reads: the library waits on the socket before every read and gives each request a fresh
//    buffer, losing bytes of a next request sent early. Here the connection reads its socket
//    itself, asking without a wait first, and keeps bytes received beyond one request for the next.
//  - The socket's two names (which the library asks for on every request) are asked once per
//    connection, and the worker that serves a connection knows its socket (servingSocket()), so a
//    stream can tell that its client has gone without writing.
//  - Optional bounds for a server that peers other than this machine's reach (the LAN bridge): a
//    deadline for each request's arrival and a limit of connections per peer address (below).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace velkin {

// The sockets a server is serving now, so that a stop can end them at once instead of waiting for
// their reads to time out. A socket added after shutdownAll() is shut down as it is added.
//
// With a limit per peer, one address may have at most that many connections served at once: add()
// refuses one more (false, nothing registered), and the server closes it unread. So a peer cannot
// take every worker of a small pool, whatever it sends or withholds. A connection the peer has
// already closed (its worker has yet to see it) does not count.
class OpenConnections {
 public:
  explicit OpenConnections(std::size_t perPeerLimit = 0);  // 0: no limit

  [[nodiscard]] bool add(int sock, const std::string& peer);
  void remove(int sock);  // before the socket is closed, so that its number is never reused here
  void shutdownAll();
  std::size_t count() const;

 private:
  const std::size_t perPeerLimit_;
  mutable std::mutex mu_;
  std::map<int, std::string> sockets_;  // socket -> peer address
  bool closing_ = false;
};

// connections (may be null): where each connection's socket is registered while it is served. An
// idle keep-alive connection sleeps until its next request or its idle limit, so whoever stops the
// server shuts them down too (OpenConnections::shutdownAll); without a registry a stop waits out
// the idle limit.
// requestDeadline (zero: none): how long a request may take to arrive, from its first byte to the
// last of its head and body. A peer still sending then is cut off and its worker is free for the
// next connection. Bytes that have already arrived are always read: only a slow sender is cut.
std::unique_ptr<httplib::Server> makeLoopbackHttplibServer(std::shared_ptr<OpenConnections> connections = nullptr,
                                                           std::chrono::milliseconds requestDeadline = {});

// The socket of the connection the calling worker thread is serving now (its handler or its
// stream's producer runs), or -1 outside of one.
int servingSocket();

// The request line as the library is given it: every "?" after the first becomes "%3F".
std::string escapeLaterQueryMarks(std::string_view requestLine);
// The target the library parsed from an escaped line, with its query as requestLine (the line as
// received) holds it: the text after the first "?" up to the next blank, tab, "#" or line end.
std::string targetAsSent(std::string_view parsedTarget, std::string_view requestLine);

}  // namespace velkin
