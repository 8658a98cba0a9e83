/*
 * Serves a table of paths over IPv4 from a bounded pool of workers. listen() parses the address,
 * binds and configures the library's server; start() then runs its accept loop on a thread of its
 * own. Each request is converted, its body read under the cap, and its path looked up to find the
 * handler. stop() only asks for the end, while waitStopped() and join() repeat it until the
 * serving thread has reported, under mu_, that its loop is over.
 */
#include "server/lan_http_server.h"

#include "common/log.h"
#include "server/bounded_task_queue.h"
#include "server/httplib_dispatch.h"
#include "server/httplib_reply_writer.h"
#include "server/httplib_request.h"
#include "server/httplib_server.h"
#include "server/request_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// The library's task queue over ours (the library owns it for one listen; we keep a share of the
// pool so that a stop can release a paused accept loop).
class SharedBoundedQueue final : public httplib::TaskQueue {
 public:
  explicit SharedBoundedQueue(std::shared_ptr<BoundedTaskQueue> queue) : queue_(std::move(queue)) {}
  void enqueue(std::function<void()> fn) override { queue_->enqueue(std::move(fn)); }
  void shutdown() override { queue_->shutdown(); }

 private:
  std::shared_ptr<BoundedTaskQueue> queue_;
};

struct BindTarget {
  std::string host;
  int port = 0;
};

Result<BindTarget> parseBindAddress(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return Error{"missing port in address"};
  BindTarget target{std::string(text.substr(0, colon)), 0};
  in_addr parsed{};
  if (::inet_pton(AF_INET, target.host.c_str(), &parsed) != 1) return Error{"not an IPv4 address"};
  const std::string_view port = text.substr(colon + 1);
  if (port.empty()) return target;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), target.port);
  if (ec != std::errc{} || end != port.data() + port.size() || target.port < 0 || target.port > 65535) {
    return Error{"invalid port"};
  }
  return target;
}

// The socket itself is asked, since a requested port 0 becomes a real number only at the bind. 0
// means failure here, which listen() turns into an error.
int boundPort(int fd) {
  sockaddr_in name{};
  socklen_t len = sizeof name;
  if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&name), &len) != 0) return 0;
  return name.sin_family == AF_INET ? ntohs(name.sin_port) : 0;
}

}  // namespace

// srv_ is built from connections_, so connections_ has to stay declared before it in the class.
LanHttpServer::LanHttpServer(LanRouter router, LanServerLimits limits)
    : router_(std::move(router)),
      limits_(limits),
      connections_(std::make_shared<OpenConnections>(limits.connectionsPerPeer)),
      queue_(std::make_shared<BoundedTaskQueue>(limits.workers, limits.queuedConnections)),
      srv_(makeLoopbackHttplibServer(connections_, limits.requestDeadline)) {}

LanHttpServer::~LanHttpServer() {
  stop();
  join();
}

Result<std::shared_ptr<LanHttpServer>> LanHttpServer::listen(std::string_view bindAddr, LanRouter router,
                                                             LanServerLimits limits) {
  const std::string where = "listen tcp " + std::string(bindAddr) + ": ";
  const auto target = parseBindAddress(bindAddr);
  if (!target.ok()) return Error{where + target.error()};
  std::shared_ptr<LanHttpServer> server(new LanHttpServer(std::move(router), limits));
  int listenFd = -1;
  server->srv_->set_address_family(AF_INET);
  // The library calls this from bind_to_port, while the local listenFd is still alive; it is how
  // the descriptor gets out for boundPort() and join().
  server->srv_->set_socket_options([&listenFd](socket_t fd) {
    listenFd = fd;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  // Cleared so that a failure that sets no errno reads "cannot bind" instead of naming a stale
  // error.
  errno = 0;
  if (!server->srv_->bind_to_port(target.value().host, target.value().port)) {
    const int err = errno;
    return Error{where + "bind: " + (err != 0 ? std::strerror(err) : "cannot bind")};
  }
  server->listenFd_ = listenFd;
  server->port_ = boundPort(listenFd);
  if (server->port_ <= 0) return Error{"unexpected listener address"};
  ::listen(listenFd, limits.backlog);
  server->configure();
  return server;
}

void LanHttpServer::configure() {
  auto& srv = *srv_;
  srv.new_task_queue = [queue = queue_] { return new SharedBoundedQueue(queue); };
  srv.set_read_timeout(limits_.readTimeoutSec, 0);
  srv.set_write_timeout(limits_.writeTimeoutSec, 0);
  srv.set_keep_alive_timeout(limits_.keepAliveTimeoutSec);
  srv.set_keep_alive_max_count(limits_.keepAliveMaxCount);
  // One byte above our cap, so that a body just over it still reaches readBodyUnderCap and is
  // marked too large there: a cap of 100 gives a library limit of 101.
  srv.set_payload_max_length(limits_.bodyCap + 1);

  srv.set_pre_routing_handler([](const httplib::Request& in, httplib::Response& res) {
    return answerControlBytes(in, res) ? httplib::Server::HandlerResponse::Handled
                                       : httplib::Server::HandlerResponse::Unhandled;
  });
  // The body is read before the path is looked up, so a request for an unknown path goes through
  // the cap too. Capturing this holds because the destructor joins the serving thread before the
  // members go.
  routeEveryMethod(srv, [this](const httplib::Request& in, httplib::Response& res, const httplib::ContentReader* reader) {
    Request r = toRequest(in);
    // Paths only: a phone's query carries its pairing token.
    HttplibReplyWriter w(res, "lan " + r.path);
    readBodyUnderCap(in, reader, limits_.bodyCap, r, w);
    const auto found = router_.find(r.path);
    if (found == router_.end()) return writePlainNotFound(w);
    runHandlerGuarded("lan " + r.path, w, [&] { found->second(r, w); });
  });
}

// Only the first call starts a thread. The end is marked whether the loop stopped or failed, as
// waitStopped() would otherwise never see it.
void LanHttpServer::start() {
  const std::lock_guard lock(mu_);
  if (started_) return;
  started_ = true;
  serveThread_ = std::thread([this] {
    const bool ok = srv_->listen_after_bind();
    if (!ok) logLine("lan: the phone server's listener failed");
    const std::lock_guard ended(mu_);
    serveEnded_ = true;
    ended_.notify_all();
  });
}

// Waits for no thread and may be repeated. Shutting the connections down wakes workers asleep on
// idle ones, and releasing the queue frees an accept loop paused on a full pool.
void LanHttpServer::stop() {
  srv_->stop();
  connections_->shutdownAll();
  queue_->release();
}

// The library closes the listener only once its loop runs; a stop that came before that is
// repeated until the loop has ended.
bool LanHttpServer::waitStopped(std::chrono::milliseconds limit) {
  // With a limit of 50 ms, stop() runs at about 0, 20 and 40 ms, and false comes at about 60. A
  // server that was never started counts as stopped at once.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mu_);
  while (started_ && !serveEnded_) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    lock.unlock();
    stop();
    lock.lock();
    // The predicate catches an end that was marked while the lock was released for stop().
    ended_.wait_for(lock, 20ms, [this] { return serveEnded_; });
  }
  return true;
}

void LanHttpServer::join() {
  while (!waitStopped(1s)) {
  }
  // Moved out under the lock but joined outside it, because the serving thread holds mu_ for its
  // last step.
  std::thread serve;
  {
    const std::lock_guard lock(mu_);
    serve = std::move(serveThread_);
    // Without a started loop the library never closes the listener, so it is closed here; the -1
    // keeps a second join() from closing the number again.
    if (!started_ && listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
  }
  if (serve.joinable()) serve.join();
  // A server that never started made no SharedBoundedQueue, so nothing else has shut its pool
  // down.
  queue_->shutdown();
}

std::size_t LanHttpServer::openConnections() const { return queue_->pending(); }

}  // namespace velkin
