// The loopback transport against a server whose bytes each test writes itself.
#include "common/loopback_http.h"
#include "common/text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;
// A pause past every deadline and every test run: it ends only when the server goes, so a call
// that returns with a timeout returned on its own deadline, however slow the machine.
constexpr auto kUntilTheServerGoes = std::chrono::hours(1);

// A loopback HTTP server that reads each request whole and hands it to the test's responder,
// which writes raw bytes and says whether the connection stays open.
class ScriptedServer {
 public:
  using Respond = std::function<bool(ScriptedServer& server, int fd, const std::string& request)>;

  // The port is left at 0, so the system picks a free one and getsockname reads it back. The
  // acceptor thread starts last, when the socket already listens, so a client can connect as soon
  // as the constructor returns.
  explicit ScriptedServer(Respond respond) : respond_(std::move(respond)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  // Every thread must be woken before it is joined. Shutting down the connections ends a blocked
  // recv, the notification ends a pause, and shutting down the listener makes accept4 fail.
  ~ScriptedServer() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    wake_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    // The acceptor is joined first because it alone adds workers. After that the list can no
    // longer change and is walked without the lock.
    acceptor_.join();
    for (auto& t : workers_) t.join();
    ::close(listenFd_);
  }

  int port() const { return port_; }
  int connections() const { return connections_.load(); }
  // Returns a copy made under the lock, as a worker may be adding a request at the same moment.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // Waits up to d; returns early when the server shuts down.
  void pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    // The predicate covers a shutdown that came before the wait as well as spurious wake-ups. The
    // lock is released while waiting, so a paused responder does not block other connections.
    wake_.wait_for(lock, d, [this] { return stopping_; });
  }

  // A client that stops early may have closed its end already. MSG_NOSIGNAL turns the SIGPIPE that
  // would kill the test process into an error, which is ignored.
  static void send(int fd, const std::string& bytes) { (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

 private:
  void acceptLoop() {
    while (true) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      // Checking stopping_ and adding the connection happen under one lock. The destructor
      // therefore either finds the connection in open_ and shuts it down, or this loop sees
      // stopping_ and drops it; no worker is left blocked in recv.
      std::lock_guard lock(mu_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      ++connections_;
      open_.push_back(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Serves one connection until the client closes it or the responder returns false. buf lives
  // across requests, so bytes read past the end of one become the start of the next.
  void serve(int fd) {
    std::string buf;
    while (true) {
      std::string request;
      if (!readRequest(fd, buf, request)) break;
      {
        std::lock_guard lock(mu_);
        // Recorded before the responder runs, so a test that has its reply also finds the request
        // in requests().
        requests_.push_back(request);
      }
      if (!respond_(*this, fd, request)) break;
    }
    ::shutdown(fd, SHUT_RDWR);
  }

  // Reads until the blank line after the head, then until the body is complete. With the blank
  // line at offset 120 and a content length of 5000, the request is 120 + 4 + 5000 = 5124 bytes.
  // Returns false when the client closes or recv fails first, even if part of a request has come.
  static bool readRequest(int fd, std::string& buf, std::string& request) {
    std::size_t headEnd = std::string::npos;
    std::size_t total = 0;
    while (true) {
      // The search runs over the whole buffer after each read, so a blank line split between two
      // reads is still found.
      if (headEnd == std::string::npos && (headEnd = buf.find("\r\n\r\n")) != std::string::npos) {
        total = headEnd + 4 + contentLength(buf.substr(0, headEnd));
      }
      if (headEnd != std::string::npos && buf.size() >= total) break;
      char chunk[65536];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<std::size_t>(n));
    }
    request = buf.substr(0, total);
    buf.erase(0, total);
    return true;
  }

  // 17 is the length of the searched text. The line break in it keeps a header whose name merely
  // ends in content-length from matching. stoul skips the space before the number and stops at the
  // line end. Without the header the body counts as empty.
  static std::size_t contentLength(const std::string& head) {
    const std::string lower = toLowerASCII(head);
    const auto at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
  }

  Respond respond_;
  int listenFd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  // Guards stopping_, open_ and requests_, and the adding of workers. Mutable so that the const
  // requests() can lock it.
  mutable std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<int> open_;
  std::vector<std::thread> workers_;
  std::vector<std::string> requests_;
  std::atomic<int> connections_{0};
};

// The length is given apart from any body, so a test can announce more bytes than it sends and
// leave the client waiting for the rest.
std::string head(int status, std::size_t contentLength, const std::string& type = "application/json") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

LoopbackRequest get(int port, std::chrono::milliseconds timeout, const std::string& path = "/api/phone/x") {
  LoopbackRequest req;
  req.url = "http://127.0.0.1:" + std::to_string(port) + path;
  req.timeout = timeout;
  return req;
}

int unusedPort() {
  // The server takes a real port and gives it up when this function returns, so a connection to
  // that port is then refused.
  ScriptedServer probe([](ScriptedServer&, int, const std::string&) { return false; });
  return probe.port();  // closed again when probe goes
}

// The responder keeps the connection open, so the client has to find the end of the body from
// Content-Length and cannot wait for a close.
TEST(LoopbackHttp, CompleteReplyKeepsStatusTypeAndBody) {
  ScriptedServer server([](ScriptedServer&, int fd, const std::string&) {
    ScriptedServer::send(fd, head(201, 11, "application/json; charset=utf-8") + R"({"ok":true})");
    return true;
  });
  const LoopbackReply r = loopbackExchange(get(server.port(), 2s));
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
  EXPECT_EQ(r.body, R"({"ok":true})");
  EXPECT_FALSE(r.failed());
  EXPECT_FALSE(r.capped);
  EXPECT_TRUE(r.error.empty());
}

TEST(LoopbackHttp, RequestGoesOutAsGiven) {
  ScriptedServer server([](ScriptedServer&, int fd, const std::string&) {
    ScriptedServer::send(fd, head(200, 2) + "{}");
    return true;
  });
  // The dot segments must arrive as written. A client that tidied the path would send /api/phone/c
  // instead.
  LoopbackRequest req = get(server.port(), 2s, "/api/phone/a/./b/../c?x=1");
  req.method = "POST";
  // The given Host names another port than the one connected to, which shows that it replaces the
  // default header and is not added beside it.
  req.headers = {{"Host", "127.0.0.1:3840"}, {"Content-Type", "application/json"}};
  req.body = std::string(5000, 'b');  // large enough that curl would otherwise ask for 100-continue
  ASSERT_EQ(loopbackExchange(req).status, 200);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& sent = requests[0];
  EXPECT_EQ(sent.rfind("POST /api/phone/a/./b/../c?x=1 HTTP/1.1\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("\r\nHost: 127.0.0.1:3840\r\n"), std::string::npos);
  EXPECT_EQ(sent.find("Host:"), sent.rfind("Host:")) << "one Host header";
  EXPECT_NE(sent.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
  EXPECT_EQ(sent.find("Accept-Encoding"), std::string::npos);
  EXPECT_EQ(sent.find("Expect:"), std::string::npos);
  EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), req.body);
}

TEST(LoopbackHttp, NoReplyHeadMeansStatusZero) {
  struct Case {
    const char* name;
    ScriptedServer::Respond respond;
    std::chrono::milliseconds timeout;
    TransportFailure expected;
  };
  const Case cases[] = {
      {"closed without a reply", [](ScriptedServer&, int, const std::string&) { return false; }, 2s,
       TransportFailure::eof},
      {"head later than the deadline",
       [](ScriptedServer& s, int fd, const std::string&) {
         // The reply after this pause can only be sent once the server is being destroyed, so the
         // 300 ms deadline must end the call.
         s.pause(kUntilTheServerGoes);
         ScriptedServer::send(fd, head(200, 2) + "{}");
         return false;
       },
       300ms, TransportFailure::timeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.respond);
    const LoopbackReply r = loopbackExchange(get(server.port(), c.timeout));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.failure, c.expected) << transportFailureName(r.failure) << ": " << r.error;
    EXPECT_FALSE(r.error.empty());
  }

  const LoopbackReply refused = loopbackExchange(get(unusedPort(), 2s));
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.failure, TransportFailure::refused) << refused.error;
}

// A deadline of zero or less counts as already passed. The call reports a timeout without
// connecting, which the connection count of 0 proves.
TEST(LoopbackHttp, SpentDeadlineSendsNothing) {
  ScriptedServer server([](ScriptedServer&, int fd, const std::string&) {
    ScriptedServer::send(fd, head(200, 2) + "{}");
    return true;
  });
  for (const auto timeout : {0ms, -5ms}) {
    const LoopbackReply r = loopbackExchange(get(server.port(), timeout));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.failure, TransportFailure::timeout);
  }
  EXPECT_EQ(server.connections(), 0);
}

// Once a head has arrived, later trouble must not erase it: the status and the bytes received so
// far stay, and failure tells what went wrong. Reaching the cap is no failure; it only sets
// capped.
TEST(LoopbackHttp, BodyTroubleAfterTheHeadKeepsStatusAndBytes) {
  struct Case {
    const char* name;
    ScriptedServer::Respond respond;
    std::size_t cap;
    TransportFailure expected;
    std::string body;
    bool capped;
  };
  const std::string part = R"({"ok":true})";
  const Case cases[] = {
      {"body stalls past the deadline",
       [&](ScriptedServer& s, int fd, const std::string&) {
         // Announces 111 bytes and sends 11, so the body stays incomplete while the connection is
         // open.
         ScriptedServer::send(fd, head(200, part.size() + 100) + part);
         s.pause(kUntilTheServerGoes);
         return false;
       },
       1024, TransportFailure::timeout, part, false},
      {"connection closes inside the body",
       [&](ScriptedServer&, int fd, const std::string&) {
         ScriptedServer::send(fd, head(502, part.size() + 100) + part);
         return false;
       },
       1024, TransportFailure::eof, part, false},
      {"body longer than the cap",
       [](ScriptedServer&, int fd, const std::string&) {
         // Of 5000 bytes the first 1000 are kept and capped is set.
         ScriptedServer::send(fd, head(200, 5000) + std::string(5000, 'z'));
         return true;
       },
       1000, TransportFailure::none, std::string(1000, 'z'), true},
      {"body exactly at the cap",
       [](ScriptedServer&, int fd, const std::string&) {
         // Exactly 1000 bytes fit the cap of 1000, so capped stays false: it means that bytes were
         // left out, not that the limit was reached.
         ScriptedServer::send(fd, head(200, 1000) + std::string(1000, 'z'));
         return true;
       },
       1000, TransportFailure::none, std::string(1000, 'z'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.respond);
    LoopbackRequest req = get(server.port(), 400ms);
    req.maxBody = c.cap;
    const LoopbackReply r = loopbackExchange(req);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.headArrived());
    EXPECT_EQ(r.failure, c.expected) << transportFailureName(r.failure) << ": " << r.error;
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.capped, c.capped);
  }
}

// The calls run one after another, each finished before the next starts, so a single connection
// can serve all three. Connections kept per thread would make the second call open another one.
TEST(LoopbackHttp, ConnectionsAreReusedAcrossCallsAndThreads) {
  ScriptedServer server([](ScriptedServer&, int fd, const std::string&) {
    ScriptedServer::send(fd, head(200, 2) + "{}");
    return true;
  });
  EXPECT_EQ(loopbackExchange(get(server.port(), 2s)).status, 200);
  std::thread other([&] { EXPECT_EQ(loopbackExchange(get(server.port(), 2s)).status, 200); });
  other.join();
  EXPECT_EQ(loopbackExchange(get(server.port(), 2s)).status, 200);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.connections(), 1);
}

TEST(LoopbackHttp, EnvironmentProxyIsIgnored) {
  // Set before this test starts any thread; a proxy that would be used could not be reached.
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(unusedPort());
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::setenv(name, deadProxy.c_str(), 1);
  ScriptedServer server([](ScriptedServer&, int fd, const std::string&) {
    ScriptedServer::send(fd, head(200, 2) + "{}");
    return true;
  });
  const LoopbackReply r = loopbackExchange(get(server.port(), 2s));
  // The variables belong to the whole process, so they are removed as soon as the exchange is over
  // and do not reach later tests.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  EXPECT_EQ(r.status, 200) << r.error;
  EXPECT_EQ(server.connections(), 1);
}

TEST(LoopbackHttp, StreamingReaderStopsTheExchange) {
  ScriptedServer server([](ScriptedServer& s, int fd, const std::string&) {
    // Announces 1000 bytes but sends 9, so the stream cannot end by its length while the server
    // pauses.
    ScriptedServer::send(fd, head(200, 1000, "text/event-stream") + "data: 1\n\n");
    s.pause(kUntilTheServerGoes);
    return false;
  });
  std::string seen;
  LoopbackRequest byData = get(server.port(), 5s);
  // Returning false asks for the exchange to end. That is reported as stopped and not as a
  // failure, although most of the announced body never came.
  byData.onBody = [&](std::string_view chunk) {
    seen.append(chunk);
    return false;
  };
  const LoopbackReply stoppedByData = loopbackExchange(byData);
  EXPECT_EQ(stoppedByData.status, 200);
  EXPECT_TRUE(stoppedByData.stopped);
  EXPECT_FALSE(stoppedByData.failed()) << stoppedByData.error;
  EXPECT_EQ(seen, "data: 1\n\n");
  EXPECT_TRUE(stoppedByData.body.empty()) << "streamed bytes are not kept";

  // The page goes once the first data has come; the server then holds the stream open, so only
  // the page's going can end the call before its deadline (which would be a failure).
  std::atomic<bool> pageGone{false};
  LoopbackRequest byProgress = get(server.port(), std::chrono::hours(1));
  byProgress.onBody = [&](std::string_view) {
    pageGone = true;
    return true;
  };
  // This must be asked again after the data has come, while the stream is silent, since onBody
  // returns true and no further bytes arrive to trigger it.
  byProgress.keepGoing = [&] { return !pageGone.load(); };
  const LoopbackReply stoppedByProgress = loopbackExchange(byProgress);
  // Shows that the data callback really ran, so the stop came after the first bytes and not before
  // them.
  EXPECT_TRUE(pageGone.load());
  EXPECT_TRUE(stoppedByProgress.stopped);
  EXPECT_FALSE(stoppedByProgress.failed()) << stoppedByProgress.error;
}

}  // namespace
}  // namespace velkin
