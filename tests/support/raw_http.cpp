#include "support/raw_http.h"

#include "common/text.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace velkin {

namespace {

// Reads until the predicate holds on the buffer, the peer closes, or the time runs out.
template <class Done>
bool readUntil(int fd, std::string& buf, int timeoutMs, Done done) {
  // The deadline is fixed once, so a peer that sends a byte now and then cannot stretch the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done(buf)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return done(buf);
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

// Parses from the start on each call and gives false while chunks are still missing, so readUntil
// can use it as its stop rule. Example: in "4\r\nWiki\r\n0\r\n\r\n" the size 4 moves pos to 3, the
// data is copied, pos becomes 3 + 4 + 2 = 9, and the size 0 read there ends the body.
bool dechunk(const std::string& raw, std::string& out) {
  std::size_t pos = 0;
  out.clear();
  while (true) {
    const auto eol = raw.find("\r\n", pos);
    if (eol == std::string::npos) return false;
    // Sizes are hexadecimal, so "1a" is 26; stoul stops at a ';', which passes over a chunk
    // extension.
    const std::size_t size = std::stoul(raw.substr(pos, eol - pos), nullptr, 16);
    pos = eol + 2;
    if (size == 0) return raw.find("\r\n", pos) != std::string::npos;
    if (raw.size() < pos + size + 2) return false;
    out.append(raw, pos, size);
    pos += size + 2;
  }
}

}  // namespace

std::string RawResponse::header(const std::string& lowerName) const {
  const auto it = headers.find(lowerName);
  return it == headers.end() ? "" : it->second;
}

std::vector<std::string> RawResponse::headerValues(const std::string& lowerName) const {
  std::vector<std::string> out;
  // Equal keys keep the order in which they were added, so repeated headers such as Set-Cookie
  // come out as they arrived.
  auto [a, b] = headers.equal_range(lowerName);
  for (auto it = a; it != b; ++it) out.push_back(it->second);
  return out;
}

std::string buildRequest(const std::string& method, const std::string& target, int port,
                         const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  std::string req = method + " " + target + " HTTP/1.1\r\n";
  bool hasHost = false;
  bool hasLength = false;
  for (const auto& [k, v] : headers) {
    if (toLowerASCII(k) == "host") hasHost = true;
    if (toLowerASCII(k) == "content-length") hasLength = true;
  }
  if (!hasHost) req += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
  const bool bodyMethod = method == "POST" || method == "PUT" || method == "PATCH";
  // A POST, PUT or PATCH without a body still announces a length of 0. A Content-Length given by
  // the caller stands, even when it does not match the body.
  if (!hasLength && (!body.empty() || bodyMethod)) req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "Connection: close\r\n\r\n" + body;
  return req;
}

RawResponse rawExchange(int port, const std::string& requestText, bool headOnly, int timeoutMs) {
  RawConnection connection(port);
  return connection.exchange(requestText, headOnly, timeoutMs);
}

RawConnection::RawConnection(int port) : RawConnection(port, "") {}

RawConnection::RawConnection(int port, const std::string& fromIP)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in from{};
  from.sin_family = AF_INET;
  // With from's port left at 0 the kernel picks the source port; only the address is fixed.
  const bool bound = fromIP.empty() || (::inet_pton(AF_INET, fromIP.c_str(), &from.sin_addr) == 1 &&
                                        ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A bad fromIP, a failed bind and a refused connection all end as fd_ -1 instead of an
  // exception, so callers ask connected().
  if (!bound || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool RawConnection::send(const std::string& bytes) {
  return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool RawConnection::closedByServer(int timeoutMs) {
  if (fd_ < 0) return true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    // A deadline already passed becomes a wait of 0; a negative value would make poll wait without
    // limit.
    if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) return false;
    char chunk[4096];
    if (::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT) <= 0) return true;
  }
}

RawConnection::~RawConnection() { close(); }

long RawConnection::dataSegmentsReceived() const {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (fd_ < 0 || ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return -1;
  return info.tcpi_data_segs_in;
}

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string RawConnection::sendAndReadUntil(const std::string& requestText, const std::string& marker, int timeoutMs) {
  std::string buf;
  if (fd_ < 0 || ::send(fd_, requestText.data(), requestText.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(requestText.size())) {
    return buf;
  }
  readUntil(fd_, buf, timeoutMs, [&](const std::string& b) { return b.find(marker) != std::string::npos; });
  return buf;
}

RawResponse RawConnection::exchange(const std::string& requestText, bool headOnly, int timeoutMs) {
  RawResponse resp;
  const int fd = fd_;
  if (fd < 0) return resp;
  std::size_t sent = 0;
  while (sent < requestText.size()) {
    const ssize_t n = ::send(fd, requestText.data() + sent, requestText.size() - sent, MSG_NOSIGNAL);
    // A failed send does not end the exchange, since the server may have replied before it stopped
    // reading.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string buf;
  // The head and the body each get the full timeoutMs, so one exchange can take up to twice that.
  readUntil(fd, buf, timeoutMs, [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; });
  const auto headEnd = buf.find("\r\n\r\n");
  if (headEnd == std::string::npos) return resp;
  const std::string head = buf.substr(0, headEnd);
  // Body bytes that came along with the headers are kept here, and the body reads below add to
  // them.
  std::string rest = buf.substr(headEnd + 4);
  std::size_t lineEnd = head.find("\r\n");
  const std::string statusLine = head.substr(0, lineEnd);
  resp.status = std::stoi(statusLine.substr(statusLine.find(' ') + 1, 3));
  while (lineEnd != std::string::npos) {
    const std::size_t next = head.find("\r\n", lineEnd + 2);
    // With line ends at 15 and 24, the line starts at 17 and has 24 - 15 - 2 = 7 characters.
    const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      resp.headers.emplace(toLowerASCII(line.substr(0, colon)), value);
    }
    lineEnd = next;
  }
  // Tested first because a HEAD reply may announce a Content-Length and send no body; waiting for
  // one would use up the timeout.
  if (headOnly) {
    resp.complete = true;
  } else if (toLowerASCII(resp.header("transfer-encoding")) == "chunked") {
    std::string body;
    resp.complete = readUntil(fd, rest, timeoutMs, [&](const std::string& b) { return dechunk(b, body); });
    dechunk(rest, body);
    resp.body = body;
  } else if (!resp.header("content-length").empty()) {
    const std::size_t want = std::stoul(resp.header("content-length"));
    resp.complete = readUntil(fd, rest, timeoutMs, [want](const std::string& b) { return b.size() >= want; });
    resp.body = rest.substr(0, want);
  } else {
    readUntil(fd, rest, timeoutMs, [](const std::string&) { return false; });
    resp.body = rest;
    resp.complete = true;
  }
  return resp;
}

int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 asks the kernel for a free port and getsockname tells which it gave. The socket never
  // listens, so a connection there is refused.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  ::close(fd);
  return bound ? ntohs(addr.sin_port) : 1;
}

}  // namespace velkin
