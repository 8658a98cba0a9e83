/*
 * Wraps the socket calls on a descriptor that the caller owns; nothing here closes it. sendWhole
 * gathers its parts into one non-blocking send and turns to socketWritable only when the kernel
 * has no room, so a write with room costs no poll. The polling functions share waitMs for their
 * timeout, and the two name lookups share nameOf.
 */
#include "server/connection_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace velkin {

namespace {

constexpr std::size_t kMaxParts = 8;

// A family other than IPv4 and IPv6 leaves the name as it starts: empty ip, port -1.
SocketName nameOf(const sockaddr_storage& addr) {
  SocketName out;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) out.ip = text;
    out.port = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    if (::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text)) out.ip = text;
    out.port = ntohs(in6.sin6_port);
  }
  return out;
}

int waitMs(std::chrono::milliseconds limit) {
  // A negative limit becomes 0, because poll() takes a negative timeout as waiting for ever; the
  // upper bound keeps the count within an int.
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, 1 << 30));
}

}  // namespace

bool sendWhole(int fd, std::span<const std::string_view> parts, std::chrono::milliseconds limit) {
  // Longer lists go out in order, in batches that fit the array: 20 parts are sent as 8, 8 and 4.
  // Each wait within a batch gets the full limit again.
  if (parts.size() > kMaxParts) {
    for (std::size_t i = 0; i < parts.size(); i += kMaxParts) {
      if (!sendWhole(fd, parts.subspan(i, std::min(kMaxParts, parts.size() - i)), limit)) return false;
    }
    return true;
  }
  std::array<iovec, kMaxParts> iov{};
  std::size_t count = 0;
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    iov[count++] = iovec{const_cast<char*>(part.data()), part.size()};
  }
  std::size_t first = 0;
  while (first < count) {
    msghdr msg{};
    msg.msg_iov = iov.data() + first;
    msg.msg_iovlen = count - first;
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE; MSG_DONTWAIT makes a
    // full buffer return at once even on a blocking socket, so that the limit governs the wait.
    const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && socketWritable(fd, limit)) continue;
      return false;
    }
    // Steps past what went out: whole parts, then into the first part that did not.
    auto left = static_cast<std::size_t>(n);
    while (first < count && left >= iov[first].iov_len) left -= iov[first++].iov_len;
    if (first < count) {
      // With parts of 5 and 10 bytes and 8 sent, the first is passed, left is 3, and the second
      // resumes at its byte 3 with 7 to go.
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return true;
}

bool socketPeerClosed(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool socketWritable(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLOUT | POLLRDHUP, 0};
  int n = 0;
  do {
    n = ::poll(&p, 1, waitMs(limit));
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  // Room alone is not enough: poll() can report POLLOUT together with a hangup or error.
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0 && (p.revents & POLLOUT) != 0;
}

bool socketReadable(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  int n = 0;
  do {
    n = ::poll(&p, 1, waitMs(limit));
  } while (n < 0 && errno == EINTR);
  // Any event counts, a hangup or error too, since a read would not wait then either.
  return n > 0;
}

SocketName socketLocalName(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  return nameOf(addr);
}

SocketName socketPeerName(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  return nameOf(addr);
}

}  // namespace velkin
