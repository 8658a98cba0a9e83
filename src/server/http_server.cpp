#include "server/http_server.h"

#include "common/log.h"
#include "common/tasks.h"
#include "server/desktop.h"
#include "server/httplib_dispatch.h"
#include "server/httplib_request.h"
#include "server/httplib_server.h"
#include "server/httplib_reply_writer.h"
#include "server/request_helpers.h"
#include "server/security_chain.h"
#include "server/worker_pool.h"

#include <httplib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace velkin {

namespace {

bool requestHasBody(const httplib::Request& in) {
  return in.has_header("Transfer-Encoding") ||
         (in.has_header("Content-Length") && in.get_header_value("Content-Length") != "0");
}

const int kRefusedPorts[] = {2049, 3659, 4045, 6000, 6665, 6666, 6667, 6668, 6669, 6697, 10080};

// The library's connections go to our worker pool, which holds no threads while idle.
class PooledTaskQueue final : public httplib::TaskQueue {
 public:
  explicit PooledTaskQueue(WorkerPoolLimits limits) : pool_(limits) {}
  void enqueue(std::function<void()> fn) override { pool_.enqueue(std::move(fn)); }
  void shutdown() override { pool_.shutdown(); }

 private:
  WorkerPool pool_;
};

}  // namespace

bool isBrowserUnsafePort(int port) {
  return std::find(std::begin(kRefusedPorts), std::end(kRefusedPorts), port) != std::end(kRefusedPorts);
}

HttpServer::HttpServer(Desktop& desk, RouteTable table, ServerLimits limits)
    : desk_(desk), table_(std::move(table)), limits_(limits), connections_(std::make_shared<OpenConnections>()) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::configure() {
  auto& srv = *srv_;
  const std::size_t workers = limits_.workers;
  srv.new_task_queue = [workers] { return new PooledTaskQueue(WorkerPoolLimits{.maxWorkers = workers}); };
  srv.set_read_timeout(limits_.readTimeoutSec, 0);
  srv.set_write_timeout(limits_.writeTimeoutSec, 0);
  srv.set_keep_alive_timeout(limits_.keepAliveTimeoutSec);
  srv.set_keep_alive_max_count(limits_.keepAliveMaxCount);
  srv.set_payload_max_length(limits_.maxPayload);

  srv.set_pre_routing_handler([this](const httplib::Request& in, httplib::Response& res) {
    if (answerControlBytes(in, res)) return httplib::Server::HandlerResponse::Handled;
    const Request r = toRequest(in);
    if (auto code = securityRefusal(desk_, r)) {
      HttplibReplyWriter w(res);
      writeRefusal(w, 403, *code);
      // The body was never read: the connection cannot carry another request.
      if (requestHasBody(in)) w.closeConnection();
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto dispatch = [this](const httplib::Request& in, httplib::Response& res,
                         const httplib::ContentReader* reader) {
    Request r = toRequest(in);
    r.pairedSession = matchesPairedSession(desk_, r);
    HttplibReplyWriter w(res, "http " + r.path);
    const auto found = table_.lookup(r.path, r.rawQuery);
    const RouteEntry* entry = nullptr;
    if (const auto* redirect = std::get_if<Redirect>(&found)) {
      w.setHeader("Location", redirect->location);
      w.send(301, "");
    } else if (const auto* e = std::get_if<const RouteEntry*>(&found)) {
      entry = *e;
    } else {
      writePlainNotFound(w);
    }
    // The body is read under the route's cap (or a small one for redirects and misses).
    readBodyUnderCap(in, reader, entry ? entry->bodyCap : kDefaultBodyCap, r, w);
    if (!entry) return;
    runHandlerGuarded("http " + r.path, w, [&] { entry->handler(desk_, r, w); });
  };
  routeEveryMethod(srv, dispatch);
}

Result<int> HttpServer::bind() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    srv_ = makeLoopbackHttplibServer(connections_);
    int listenFd = -1;
    srv_->set_socket_options([&listenFd](socket_t fd) {
      listenFd = fd;
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      // Replies go out as head and body in separate writes; without this (inherited by every
      // accepted connection), Nagle's algorithm and delayed acknowledgements hold each
      // keep-alive reply back by about 40 ms.
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    const int port = srv_->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
      srv_.reset();
      return Error{"listen tcp 127.0.0.1:0: cannot bind"};
    }
    // The library listens with a queue of 5 connections: a page that opens several at once, or a
    // client that opens more, would find it full, and the kernel drops their opening segments (the
    // client tries again after a second). Listening again on the bound socket sets a longer queue.
    if (listenFd >= 0) ::listen(listenFd, SOMAXCONN);
    if (!isBrowserUnsafePort(port)) {
      configure();
      return port;
    }
    if (listenFd >= 0) ::close(listenFd);
    srv_.reset();
  }
  return Error{"listen tcp 127.0.0.1:0: only browser-refused ports were offered"};
}

void HttpServer::start() {
  if (!srv_) return;
  serveThread_ = std::thread([this] {
    const bool ok = srv_->listen_after_bind();
    if (!ok && !stopping_.load()) logLine("serve: the listener failed; the page can no longer be reached");
    serveEnded_.store(true);
  });
}

// The library's stop() closes the listener only once its loop runs; before that it does nothing,
// and the loop, once the serve thread gets there, would run for ever. On a busy machine a stop
// right after the start comes that early, so it waits for the loop (or for the thread's end).
void HttpServer::stop() {
  stopping_.store(true);
  if (!serveThread_.joinable()) return;
  while (!serveEnded_.load()) {
    if (srv_->is_running()) {
      srv_->stop();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  connections_->shutdownAll();  // idle kept-alive connections sleep in poll until woken
  serveThread_.join();
}

}  // namespace velkin
