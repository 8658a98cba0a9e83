#include "server/httplib_server.h"

#include "server/connection_socket.h"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace velkin {

namespace {

using std::chrono::milliseconds;

// Longer request lines go to the library untouched; it refuses them (414) in any case.
constexpr std::size_t kRequestLineLimit = CPPHTTPLIB_REQUEST_URI_MAX_LENGTH + 16;

thread_local int tServingSocket = -1;

// What a connection keeps across its requests: the socket, its names once asked, the read and
// write limits, the deadline for each request's arrival (zero: none) and the bytes received but
// not read yet (a client may send its next request before the reply to this one).
class Connection {
 public:
  Connection(socket_t sock, milliseconds readLimit, milliseconds writeLimit, milliseconds requestDeadline)
      : sock_(sock), readLimit_(readLimit), writeLimit_(writeLimit), requestDeadline_(requestDeadline) {
    tServingSocket = sock;
  }
  ~Connection() { tServingSocket = -1; }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  socket_t socket() const { return sock_; }
  milliseconds readLimit() const { return readLimit_; }
  milliseconds writeLimit() const { return writeLimit_; }
  milliseconds requestDeadline() const { return requestDeadline_; }
  const SocketName& local() const {
    if (!local_) local_ = socketLocalName(sock_);
    return *local_;
  }
  const SocketName& peer() const {
    if (!peer_) peer_ = socketPeerName(sock_);
    return *peer_;
  }

  bool hasReceived() const { return readAt_ < receivedEnd_; }

  // Up to size bytes of those received already (some must be).
  ssize_t takeReceived(char* ptr, std::size_t size) {
    // The library reads a request's head one byte at a time.
    if (size == 1) {
      *ptr = received_[readAt_++];
      return 1;
    }
    const std::size_t n = std::min(size, receivedEnd_ - readAt_);
    std::memcpy(ptr, received_.data() + readAt_, n);
    readAt_ += n;
    return static_cast<ssize_t>(n);
  }

  // Up to size bytes, none received yet: what the socket holds, else what arrives within `wait`.
  // 0 at the peer's end; -1 on an error or when the wait passed with nothing. The socket is asked
  // without waiting first, so a request that is there costs no wait call.
  ssize_t receive(char* ptr, std::size_t size, milliseconds wait) {
    // A read as large as the buffer goes straight to the caller.
    if (size >= received_.size()) return receiveInto(ptr, size, wait);
    const ssize_t n = receiveInto(received_.data(), received_.size(), wait);
    readAt_ = 0;
    receivedEnd_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0 ? takeReceived(ptr, size) : n;
  }

 private:
  ssize_t receiveInto(char* ptr, std::size_t size, milliseconds wait) const {
    while (true) {
      const ssize_t n = ::recv(sock_, ptr, size, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !socketReadable(sock_, wait)) return -1;
    }
  }

  socket_t sock_;
  milliseconds readLimit_;
  milliseconds writeLimit_;
  milliseconds requestDeadline_;
  mutable std::optional<SocketName> local_;
  mutable std::optional<SocketName> peer_;
  std::array<char, 4096> received_;
  std::size_t readAt_ = 0;
  std::size_t receivedEnd_ = 0;
};

// Whether a write is a reply head ("HTTP/..." up to its blank line) that announces body bytes
// (a Content-Length above 0): the body then follows at once and may go out with it.
bool headAnnouncesBody(std::string_view data) {
  if (!data.starts_with("HTTP/") || !data.ends_with("\r\n\r\n")) return false;
  constexpr std::string_view kName = "\r\ncontent-length:";
  for (std::size_t at = data.find("\r\n"); at != std::string_view::npos; at = data.find("\r\n", at + 2)) {
    const std::string_view rest = data.substr(at);
    if (rest.size() < kName.size()) break;
    bool same = true;
    for (std::size_t i = 0; i < kName.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(rest[i])) == kName[i];
    }
    if (!same) continue;
    std::size_t i = kName.size();
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    return i < rest.size() && rest[i] >= '1' && rest[i] <= '9';
  }
  return false;
}

// The time a request has to arrive: it starts at the request's first read and ends at the first
// write of its reply. Reads in between wait for bytes no longer than the time left; bytes already
// received are read even when the time is up.
class ArrivalDeadline {
 public:
  explicit ArrivalDeadline(milliseconds limit) : limit_(limit) {}

  // Whether reads are bound by the deadline now.
  bool running() const { return limit_.count() > 0 && !answering_; }
  // How long a read may wait for bytes before the deadline.
  milliseconds timeLeft() {
    const auto now = std::chrono::steady_clock::now();
    if (!due_) due_ = now + limit_;
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(*due_ - now));
  }
  void answering() { answering_ = true; }

 private:
  milliseconds limit_;
  std::optional<std::chrono::steady_clock::time_point> due_;
  bool answering_ = false;
};

// One request as the library reads and answers it: the request line passed through
// escapeLaterQueryMarks, everything after it as received; writes straight to the socket, the
// head of a reply with a body held back to go out with it.
class RequestStream final : public httplib::Stream {
 public:
  explicit RequestStream(Connection& conn) : conn_(conn), arrival_(conn.requestDeadline()) {}
  ~RequestStream() override { (void)flush(); }

  const std::string& sentLine() const { return sent_; }
  bool lineChanged() const { return line_ != sent_; }

  bool is_readable() const override {
    return pos_ < line_.size() || conn_.hasReceived() || socketReadable(conn_.socket(), conn_.readLimit());
  }
  bool is_writable() const override { return socketWritable(conn_.socket(), conn_.writeLimit()); }

  ssize_t read(char* ptr, size_t size) override {
    if (!lineRead_) {
      lineRead_ = true;
      if (const ssize_t n = readLine(); n <= 0) return n;
    }
    if (pos_ >= line_.size()) return readSocket(ptr, size);
    const std::size_t n = std::min(size, line_.size() - pos_);
    std::memcpy(ptr, line_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    arrival_.answering();
    const std::string_view data(ptr, size);
    if (held_.empty() && !isHeadRequest() && headAnnouncesBody(data)) {
      held_.assign(data);
      return static_cast<ssize_t>(size);
    }
    const std::string_view parts[] = {held_, data};
    const bool sent = sendWhole(conn_.socket(), parts, conn_.writeLimit());
    held_.clear();
    return sent ? static_cast<ssize_t>(size) : -1;
  }

  // Sends a head still held back (its body never came); false when that failed.
  bool flush() {
    if (held_.empty()) return true;
    const std::string_view parts[] = {held_};
    held_.clear();
    return sendWhole(conn_.socket(), parts, conn_.writeLimit());
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = conn_.peer().ip;
    port = conn_.peer().port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = conn_.local().ip;
    port = conn_.local().port;
  }
  socket_t socket() const override { return conn_.socket(); }

 private:
  bool isHeadRequest() const { return sent_.starts_with("HEAD "); }

  // A read of the connection, waiting for bytes within the read limit, or while the arrival
  // deadline runs within the time it leaves; -1 once that has passed.
  ssize_t readSocket(char* ptr, size_t size) {
    if (conn_.hasReceived()) return conn_.takeReceived(ptr, size);
    return conn_.receive(ptr, size, arrival_.running() ? arrival_.timeLeft() : conn_.readLimit());
  }

  // Reads up to the first line feed. A line cut short by the limit or the end of the connection
  // is passed on as it came, for the library to refuse.
  ssize_t readLine() {
    bool complete = false;
    while (!complete && sent_.size() < kRequestLineLimit) {
      char c = 0;
      const ssize_t n = readSocket(&c, 1);
      if (n <= 0) {
        if (sent_.empty()) return n;
        break;
      }
      sent_.push_back(c);
      complete = c == '\n';
    }
    line_ = complete ? escapeLaterQueryMarks(sent_) : sent_;
    return static_cast<ssize_t>(line_.size());
  }

  Connection& conn_;
  ArrivalDeadline arrival_;
  bool lineRead_ = false;
  std::string sent_;  // the request line as received
  std::string line_;  // the request line as the library reads it
  std::size_t pos_ = 0;
  std::string held_;  // a reply head waiting for its body
};

// Runs once a request's line and headers are read, before the pre-routing step.
void prepareRequest(httplib::Request& req, const RequestStream& in) {
  req.headers.erase("Accept-Encoding");
  if (in.lineChanged()) req.target = targetAsSent(req.target, in.sentLine());
}

// Waits, asleep, until the connection has something to read: false after the idle limit, on an
// error, or once the server has stopped. A stop shuts the open connections down (OpenConnections),
// which wakes this wait at once.
bool awaitRequest(socket_t sock, time_t idleLimitSec, const std::atomic<socket_t>& listener) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::seconds(idleLimitSec);
  while (listener != INVALID_SOCKET) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{sock, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return listener != INVALID_SOCKET;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

class LoopbackHttplibServer final : public httplib::Server {
 public:
  LoopbackHttplibServer(std::shared_ptr<OpenConnections> connections, milliseconds requestDeadline)
      : connections_(std::move(connections)), requestDeadline_(requestDeadline) {}

 private:
  // The library's loop with the request prepared by prepareRequest: at most keep_alive_max_count_
  // requests, the last one answered with "Connection: close"; a request stream over the
  // connection's bytes for each.
  bool process_and_close_socket(socket_t sock) override {
    Connection conn(sock, milliseconds(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                    milliseconds(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000), requestDeadline_);
    if (connections_ && !connections_->add(sock, conn.peer().ip)) return closeSocket(sock);
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
      if (!conn.hasReceived() && !awaitRequest(sock, keep_alive_timeout_sec_, svr_sock_)) break;
      bool closed = false;
      RequestStream in(conn);
      const bool answered =
          process_request(in, left == 1, closed, [&in](httplib::Request& req) { prepareRequest(req, in); });
      ok = in.flush() && answered;
      if (!ok || closed) break;
    }
    if (connections_) connections_->remove(sock);
    closeSocket(sock);
    return ok;
  }

  static bool closeSocket(socket_t sock) {
    ::shutdown(sock, SHUT_RDWR);
    httplib::detail::close_socket(sock);
    return false;
  }

  std::shared_ptr<OpenConnections> connections_;
  milliseconds requestDeadline_;
};

}  // namespace

int servingSocket() { return tServingSocket; }

OpenConnections::OpenConnections(std::size_t perPeerLimit) : perPeerLimit_(perPeerLimit) {}

bool OpenConnections::add(int sock, const std::string& peer) {
  const std::lock_guard lock(mu_);
  if (perPeerLimit_ > 0) {
    // A connection its peer has already closed is on its way out: it does not count.
    const auto live = std::count_if(sockets_.begin(), sockets_.end(), [&peer](const auto& served) {
      return served.second == peer && !socketPeerClosed(served.first);
    });
    if (static_cast<std::size_t>(live) >= perPeerLimit_) return false;
  }
  sockets_[sock] = peer;
  if (closing_) ::shutdown(sock, SHUT_RDWR);
  return true;
}

void OpenConnections::remove(int sock) {
  const std::lock_guard lock(mu_);
  sockets_.erase(sock);
}

void OpenConnections::shutdownAll() {
  const std::lock_guard lock(mu_);
  closing_ = true;
  for (const auto& [sock, peer] : sockets_) ::shutdown(sock, SHUT_RDWR);
}

std::size_t OpenConnections::count() const {
  const std::lock_guard lock(mu_);
  return sockets_.size();
}

std::unique_ptr<httplib::Server> makeLoopbackHttplibServer(std::shared_ptr<OpenConnections> connections,
                                                           milliseconds requestDeadline) {
  return std::make_unique<LoopbackHttplibServer>(std::move(connections), requestDeadline);
}

std::string escapeLaterQueryMarks(std::string_view requestLine) {
  const auto first = requestLine.find('?');
  if (first == std::string_view::npos) return std::string(requestLine);
  std::string out(requestLine.substr(0, first + 1));
  for (const char c : requestLine.substr(first + 1)) {
    if (c == '?') {
      out.append("%3F");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string targetAsSent(std::string_view parsedTarget, std::string_view requestLine) {
  const auto parsedMark = parsedTarget.find('?');
  const auto sentMark = requestLine.find('?');
  if (parsedMark == std::string_view::npos || sentMark == std::string_view::npos) return std::string(parsedTarget);
  const auto end = requestLine.find_first_of(" \t#\r\n", sentMark + 1);
  const auto query = requestLine.substr(sentMark + 1, end == std::string_view::npos ? end : end - sentMark - 1);
  return std::string(parsedTarget.substr(0, parsedMark + 1)).append(query);
}

}  // namespace velkin
