// The loopback HTTP server: cpp-httplib underneath, our route table and security chain on top.
//
// The security chain runs in the library's pre-routing step, which sees headers only, so a refused
// request is answered before any body is read. A request that passes goes to one catch-all handler
// per method, which reads the body under the route's cap and hands it to the route table.
// The library reads connections through makeLoopbackHttplibServer (httplib_server.h): queries
// keep a raw "?", and replies are never compressed.
#pragma once

#include "common/result.h"
#include "server/route_table.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace velkin {

class Desktop;
class OpenConnections;

struct ServerLimits {
  int readTimeoutSec = 10;        // reading a request (per operation)
  int writeTimeoutSec = 300;      // writing a reply; event streams stay open for minutes
  int keepAliveTimeoutSec = 30;   // idle keep-alive connections
  std::size_t keepAliveMaxCount = 100000;
  std::size_t workers = 96;       // long polls and event streams each hold a worker
  std::size_t maxPayload = 64u << 20;
};

class HttpServer {
 public:
  HttpServer(Desktop& desk, RouteTable table, ServerLimits limits = {});
  ~HttpServer();

  // Binds 127.0.0.1 on a system-chosen port that browsers accept. Returns the port.
  Result<int> bind();
  // Serves on a background thread until stop().
  void start();
  // Ends serving and returns once the serve thread has ended, however soon after start() it comes.
  void stop();

 private:
  void configure();
  Desktop& desk_;
  RouteTable table_;
  ServerLimits limits_;
  std::unique_ptr<httplib::Server> srv_;
  // The connections being served: a stop ends their idle waits at once.
  std::shared_ptr<OpenConnections> connections_;
  std::thread serveThread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> serveEnded_{false};
};

// Ports that browsers refuse to connect to.
bool isBrowserUnsafePort(int port);

}  // namespace velkin
