// The loopback port probe, and the phone client's question whether the day service is up.
#include "common/port_probe.h"
#include "living/kit/phone_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// A listening socket on a free loopback port, closed by close() or the destructor.
class Listener {
 public:
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(); }
  int port() const { return port_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  int port_ = 0;
};

TEST(PortProbe, RefusesNonPositivePortsAndFindsAListener) {
  EXPECT_FALSE(portOpenTimeout(0, 50ms));
  EXPECT_FALSE(portOpenTimeout(-3, 50ms));
  Listener listener;
  const int port = listener.port();
  EXPECT_TRUE(portOpen(port));
  listener.close();
  EXPECT_FALSE(portOpen(port));
}

// The client asks the port the settings give now, and a port that is not positive is down even
// though the client's calls would then go to the service's usual port.
TEST(PhoneClientProbe, AsksTheSettingsPortAsItIsNow) {
  std::atomic<int> settingsPort{0};
  const PhoneClient phone([&settingsPort] { return settingsPort.load(); });
  EXPECT_FALSE(phone.dayServiceUp(kDayProbeLimit)) << "no port in the settings";

  Listener listener;
  settingsPort = listener.port();
  EXPECT_TRUE(phone.dayServiceUp(kDayProbeLimit));
  EXPECT_TRUE(dayPortAnswers(listener.port(), kDayProbeLimit));

  settingsPort = -1;
  EXPECT_FALSE(phone.dayServiceUp(kDayProbeLimit)) << "the settings moved away";

  settingsPort = listener.port();
  listener.close();
  EXPECT_FALSE(phone.dayServiceUp(kDayProbeLimit)) << "nothing listens any more";
  EXPECT_FALSE(dayPortAnswers(settingsPort, kDayProbeLimit));
}

}  // namespace
}  // namespace velkin
