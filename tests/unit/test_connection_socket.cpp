// An accepted connection's socket: whole writes in order (also past a full buffer, within the
// limit), a peer that has gone, and its two names.
#include "server/connection_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// A connected pair on loopback: the accepted side and the client.
struct Pair {
  int listener = -1;
  int accepted = -1;
  int client = -1;

  Pair() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ~Pair() {
    for (int fd : {listener, accepted, client}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

std::string readAll(int fd, std::size_t want) {
  std::string got;
  char buf[65536];
  while (got.size() < want) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(ConnectionSocket, PartsGoOutWholeAndInOrderAlsoPastAFullBuffer) {
  Pair p;
  ASSERT_GE(p.accepted, 0);
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  const std::string body(8u << 20, 'x');  // far more than the socket's buffer
  std::string got;
  std::thread reader([&] { got = readAll(p.client, head.size() + body.size() + 3); });
  const std::string_view parts[] = {head, "", body, "end"};
  EXPECT_TRUE(sendWhole(p.accepted, parts, 5s));
  reader.join();
  EXPECT_EQ(got, head + body + "end");
}

// Nothing ever reads the other end, so a send that returns at all returned on its limit.
TEST(ConnectionSocket, AFullBufferThatNeverDrainsFailsAtTheLimit) {
  Pair p;
  const std::string big(64u << 20, 'x');
  const std::string_view parts[] = {big};
  EXPECT_FALSE(sendWhole(p.accepted, parts, 300ms));
  EXPECT_FALSE(socketWritable(p.accepted, 100ms)) << "still full";
}

TEST(ConnectionSocket, GoneOnceThePeerClosesAndNamedByBothEnds) {
  Pair p;
  const SocketName local = socketLocalName(p.accepted);
  const SocketName peer = socketPeerName(p.accepted);
  EXPECT_EQ(local.ip, "127.0.0.1");
  EXPECT_EQ(peer.ip, "127.0.0.1");
  EXPECT_EQ(peer.port, socketLocalName(p.client).port);
  EXPECT_EQ(local.port, socketPeerName(p.client).port);
  EXPECT_EQ(socketPeerName(-1).port, -1);

  EXPECT_FALSE(socketPeerClosed(p.accepted));
  EXPECT_TRUE(socketWritable(p.accepted, 0ms));
  ASSERT_EQ(::write(p.client, "GET", 3), 3);
  EXPECT_FALSE(socketPeerClosed(p.accepted)) << "unread data is no hang-up";
  ::close(p.client);
  p.client = -1;
  pollfd w{p.accepted, POLLRDHUP, 0};
  ::poll(&w, 1, 2000);
  EXPECT_TRUE(socketPeerClosed(p.accepted));
  EXPECT_FALSE(socketWritable(p.accepted, 0ms));
}

}  // namespace
}  // namespace velkin
