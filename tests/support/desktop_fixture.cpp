#include "support/desktop_fixture.h"

#include "platform/fake_wsl_host.h"
#include "platform/py_worker.h"

#include <stdexcept>
#include <thread>

namespace velkin {

DesktopServer::DesktopServer(DesktopServerOptions options)
    : wsl_(std::make_unique<FakeWslHost>()), py_(std::make_unique<PyWorker>(*wsl_)) {
  WindowHost& window = options.window ? *options.window : static_cast<WindowHost&>(noWindow_);
  Supervisor& sup = options.sup ? *options.sup : static_cast<Supervisor&>(sup_);
  DesktopDeps deps{sup,
                   *wsl_,
                   *py_,
                   window,
                   quit_,
                   [this] {
                     ++shutdownCalls_;
                     quit_.close();
                   },
                   [this](int) { ++exitCalls_; },
                   options.startRoute,
                   appDir_.path()};
  desk_ = std::make_unique<Desktop>(std::move(deps), options.cfg);
  auto addr = desk_->Listen(options.extraRoutes);
  if (!addr.ok()) throw std::runtime_error("listen: " + addr.error());
  port_ = std::stoi(addr.value().substr(addr.value().rfind(':') + 1));
}

bool DesktopServer::waitForExitCall(std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (exitCalls_.load() == 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

DesktopServer::~DesktopServer() { desk_->stopServing(); }

RawResponse DesktopServer::request(const std::string& method, const std::string& target, HeaderList headers,
                                   const std::string& body) {
  headers.emplace_back("Cookie", sessionCookie());
  if (method != "GET" && method != "HEAD") headers.emplace_back("X-Velkin-CSRF", desk_->csrfToken());
  return bare(method, target, std::move(headers), body);
}

RawResponse DesktopServer::bare(const std::string& method, const std::string& target, HeaderList headers,
                                const std::string& body) {
  return rawExchange(port_, buildRequest(method, target, port_, headers, body), method == "HEAD");
}

}  // namespace velkin
