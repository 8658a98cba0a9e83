// The loopback port probe.
#include "common/port_probe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velkin {
namespace {

TEST(PortProbe, RefusesNonPositivePortsAndFindsAListener) {
  EXPECT_FALSE(portOpenTimeout(0, std::chrono::milliseconds(50)));
  EXPECT_FALSE(portOpenTimeout(-3, std::chrono::milliseconds(50)));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  EXPECT_TRUE(portOpen(port));
  ::close(fd);
  EXPECT_FALSE(portOpen(port));
}

}  // namespace
}  // namespace velkin
