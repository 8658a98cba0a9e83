// A Desktop serving on loopback in-process, with fakes for the platform, for HTTP tests.
#pragma once

#include "app/quit_channel.h"
#include "backend/supervisor.h"
#include "platform/window_host.h"
#include "server/desktop.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velkin {

class FakeWslHost;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct DesktopServerOptions {
  std::string startRoute;
  Config cfg;
  std::function<void(RouteTable&)> extraRoutes;
  WindowHost* window = nullptr;  // NoWindow when null
  Supervisor* sup = nullptr;     // NullSupervisor when null (a RecordingSupervisor, a real one)
};

class DesktopServer {
 public:
  explicit DesktopServer(DesktopServerOptions options = {});
  ~DesktopServer();

  Desktop& desk() { return *desk_; }
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& appDir() const { return appDir_.path(); }
  int shutdownCalls() const { return shutdownCalls_.load(); }
  int exitCalls() const { return exitCalls_.load(); }
  // After /api/quit: waits until the quit sequence has asked to end the process (its background
  // tasks hold the desktop until then).
  bool waitForExitCall(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  std::string sessionCookie() const { return "velkin_session=" + desk_->sessionToken(); }
  // A request with the session cookie and, for methods other than GET and HEAD, the CSRF header.
  RawResponse request(const std::string& method, const std::string& target, HeaderList headers = {},
                      const std::string& body = "");
  // Exactly the given headers (Host added when absent).
  RawResponse bare(const std::string& method, const std::string& target, HeaderList headers = {},
                   const std::string& body = "");

 private:
  TempDir appDir_;
  std::unique_ptr<FakeWslHost> wsl_;
  std::unique_ptr<PyWorker> py_;
  NullSupervisor sup_;
  NoWindow noWindow_;
  QuitChannel quit_;
  std::atomic<int> shutdownCalls_{0};
  std::atomic<int> exitCalls_{0};
  std::unique_ptr<Desktop> desk_;
  int port_ = 0;
};

}  // namespace velkin
