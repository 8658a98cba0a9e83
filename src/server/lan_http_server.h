// The phone server of the LAN bridge: a second HTTP server beside the desktop's own, on the same
// library set-up (httplib_server.h), that may listen beyond loopback. It has no security chain
// (its routes check the pairing token themselves) and a router of its own: exact paths, nothing
// else (any other path gets the plain 404).
//
// Bounds no peer can push past: a small fixed pool of workers behind a bounded queue of accepted
// connections (bounded_task_queue.h; when it is full the accept loop pauses), a read time-out per
// read, an idle limit for keep-alive connections, and a body cap. And, so that a device without
// the token cannot hold the workers with requests it never finishes: a deadline for each request
// to arrive whole (head and body; a peer still sending then is cut off), and a limit of
// connections served at once per peer address, below the number of workers (one more from that
// peer is closed unread).
//
// Stopping: stop() closes the listener and every open connection at once and returns;
// waitStopped() waits, within a limit, for the serve loop and every worker to end; join() waits
// for them without a limit. The object must live until join() returns (hold it in a shared_ptr
// and hand the join to a background task when the wait ran out). IPv4 TCP only.
#pragma once

#include "common/result.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace velkin {

class BoundedTaskQueue;
class OpenConnections;

using LanRouteHandler = std::function<void(const Request&, ReplyWriter&)>;
using LanRouter = std::map<std::string, LanRouteHandler, std::less<>>;

struct LanServerLimits {
  std::size_t workers = 4;
  std::size_t queuedConnections = 8;
  int readTimeoutSec = 5;
  int writeTimeoutSec = 5;
  int keepAliveTimeoutSec = 5;
  std::size_t keepAliveMaxCount = 100;
  std::size_t bodyCap = kDefaultBodyCap;
  int backlog = 64;
  std::chrono::milliseconds requestDeadline{5000};
  std::size_t connectionsPerPeer = 3;
};

class LanHttpServer {
 public:
  // Binds "a.b.c.d:port" (port empty or 0: the system chooses). The error is the failure text
  // ("listen tcp <address>: ...").
  static Result<std::shared_ptr<LanHttpServer>> listen(std::string_view bindAddr, LanRouter router,
                                                       LanServerLimits limits = {});
  ~LanHttpServer();
  LanHttpServer(const LanHttpServer&) = delete;
  LanHttpServer& operator=(const LanHttpServer&) = delete;

  int port() const { return port_; }
  void start();
  void stop();
  bool waitStopped(std::chrono::milliseconds limit);
  void join();
  // Connections accepted and not yet closed (queued or being served).
  std::size_t openConnections() const;

 private:
  LanHttpServer(LanRouter router, LanServerLimits limits);
  void configure();

  LanRouter router_;
  LanServerLimits limits_;
  std::shared_ptr<OpenConnections> connections_;
  std::shared_ptr<BoundedTaskQueue> queue_;
  std::unique_ptr<httplib::Server> srv_;
  int port_ = 0;
  int listenFd_ = -1;  // closed here only when serving never started (else the library closes it)
  std::thread serveThread_;
  mutable std::mutex mu_;
  std::condition_variable ended_;
  bool started_ = false;
  bool serveEnded_ = false;
};

}  // namespace velkin
