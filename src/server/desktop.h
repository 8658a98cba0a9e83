// The application object: one per process, shared by the server and every route handler.
//
// Locks:
//  - cfgMu_ guards the settings snapshot; handlers take a whole copy with config().
//  - phoneCSRFMu guards the day service's CSRF token cache (phoneCSRFVal, phoneCSRFPort).
//  - pairMu guards the pairing tokens, the paired-session token, the tailnet allowance and
//    lastKnownModel.
//  - the UI report has its own lock (uiReportMu).
// The boot, session and CSRF tokens and addr are fixed before serving and read without a lock.
#pragma once

#include "app/config.h"
#include "common/json.h"
#include "common/result.h"
#include "living/phone_types.h"
#include "server/one_time_tokens.h"
#include "server/route_table.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velkin {

class Supervisor;
class WslHost;
class PyWorker;
class WindowHost;
class QuitChannel;
class HttpServer;

// What the desktop is given by start-up (and by tests).
struct DesktopDeps {
  Supervisor& sup;
  WslHost& wsl;
  PyWorker& py;
  WindowHost& window;
  QuitChannel& quit;
  std::function<void()> shutdown;        // ends the running system, once
  std::function<void(int)> exitProcess;  // ends the process after shutdown
  std::string startRoute;                // "", "setup", "install" or "uninstall"
  std::string appDataDir;
};

// Set once, just before the user interface starts; read without a lock afterwards.
struct AppContext {
  Config cfg;
  std::string url;
};

class Desktop {
 public:
  Desktop(DesktopDeps deps, Config cfg);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // ---- settings ----
  Config config() const;
  void setConfig(const Config& cfg);

  // ---- server ----
  // Binds, builds the route table, starts serving; returns "127.0.0.1:<port>".
  // extraRoutes lets tests mount routes of their own beside the real ones.
  Result<std::string> Listen(const std::function<void(RouteTable&)>& extraRoutes = {});
  // Builds the route table (Listen calls it; tests may call it directly).
  RouteTable buildRouteTable();
  const std::string& addr() const { return addr_; }
  void stopServing();

  // ---- tokens ----
  const std::string& bootToken() const { return bootToken_; }
  const std::string& sessionToken() const { return sessionToken_; }
  const std::string& csrfToken() const { return csrfToken_; }
  std::string ensurePairedSessionToken();
  std::string pairedTokenValue() const;

  // ---- dependencies ----
  Supervisor& sup() { return deps_.sup; }
  WslHost& wsl() { return deps_.wsl; }
  PyWorker& py() { return deps_.py; }
  WindowHost& window() { return deps_.window; }
  QuitChannel& quit() { return deps_.quit; }
  const std::string& startRoute() const { return deps_.startRoute; }
  const std::string& appDataDir() const { return deps_.appDataDir; }
  void shutdown() { if (deps_.shutdown) deps_.shutdown(); }
  void exitProcess(int code) { if (deps_.exitProcess) deps_.exitProcess(code); }

  // ---- app context ----
  void setAppContext(AppContext ctx);
  const AppContext* appContext() const;

  // ---- pairing (security chain) ----
  bool isAllowedTailscaleHost(const std::string& host) const;
  bool isLocalDeployerRequest(const Request& r) const;
  bool requireLocalDeployer(ReplyWriter& w, const Request& r) const;

  // ---- phone API (day service); living/phone_client.cpp ----
  std::string phoneBaseURL() const;
  PhoneReply phoneGetJSON(const std::string& path, std::chrono::milliseconds timeout);
  PhoneRawReply phoneGetRaw(const std::string& path, std::chrono::milliseconds timeout);
  PhoneReply phonePostJSON(const std::string& path, const Json& body, std::chrono::milliseconds timeout);
  PhoneReply phonePostPartnerCSRFJSON(const std::string& path, const Json& body,
                                      std::chrono::milliseconds timeout);
  Result<std::string> phoneCSRF(bool force);
  void invalidatePhoneCSRF();

  // The page with its meta tags, prepared once by Listen.
  const std::string& preparedPage() const { return preparedPage_; }
  void preparePage();

  // Fields the pairing lock guards.
  mutable std::mutex pairMu;
  std::map<std::string, std::chrono::steady_clock::time_point> pairTokens;
  bool allowTailscaleHost = false;
  std::string lastKnownModel;

  // One-time boot links for the default browser and the window shapes' boot line (own lock).
  OneTimeTokens bootLinks{std::chrono::seconds(60), 16};

  // The day service's CSRF token cache.
  mutable std::mutex phoneCSRFMu;
  std::string phoneCSRFVal;
  int phoneCSRFPort = 0;

  // The last UI report of the page.
  mutable std::mutex uiReportMu;
  std::string uiReportValue;
  std::chrono::system_clock::time_point uiReportAt{};

 private:
  DesktopDeps deps_;
  mutable std::mutex cfgMu_;
  std::shared_ptr<const Config> cfg_;
  std::string addr_;
  std::string bootToken_;
  std::string sessionToken_;
  std::string pairedSessionToken_;  // pairMu
  std::string csrfToken_;
  std::string preparedPage_;
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<AppContext> appCtx_;
  std::atomic<const AppContext*> appCtxPtr_{nullptr};
};

}  // namespace velkin
