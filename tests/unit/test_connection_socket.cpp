// Finding an accepted connection's socket by its ports, and telling that its peer has gone.
#include "server/connection_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velkin {
namespace {

int portOf(int fd, bool peer) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (peer) {
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len);
  } else {
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  }
  return ntohs(a.sin_port);
}

TEST(ConnectionSocket, FoundByItsPortsAndGoneOnceThePeerCloses) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  addr.sin_port = htons(static_cast<uint16_t>(portOf(listener, false)));
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);

  const int serverPort = portOf(accepted, false);
  const int clientPort = portOf(accepted, true);
  EXPECT_EQ(findConnectionSocket(serverPort, clientPort), accepted);
  EXPECT_EQ(findConnectionSocket(clientPort, serverPort), client) << "the other end, from its side";
  EXPECT_EQ(findConnectionSocket(serverPort, 1), -1);
  EXPECT_EQ(findConnectionSocket(-1, clientPort), -1);

  EXPECT_FALSE(socketPeerClosed(accepted));
  ASSERT_EQ(::write(client, "GET", 3), 3);
  EXPECT_FALSE(socketPeerClosed(accepted)) << "unread data is no hang-up";
  ::close(client);
  pollfd p{accepted, POLLRDHUP, 0};
  ::poll(&p, 1, 2000);
  EXPECT_TRUE(socketPeerClosed(accepted));
  ::close(accepted);
  ::close(listener);
}

}  // namespace
}  // namespace velkin
