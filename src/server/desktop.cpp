#include "server/desktop.h"

#include "common/log.h"
#include "common/text.h"
#include "common/tokens.h"
#include "features/stage/asset_routes.h"
#include "living/route_registry.h"
#include "server/http_server.h"
#include "server/page_routes.h"
#include "server/pairing_routes.h"
#include "server/request_helpers.h"
#include "server/security_chain.h"
#include "server/shell_routes.h"

namespace velkin {

Desktop::Desktop(DesktopDeps deps, Config cfg)
    : deps_(std::move(deps)), cfg_(std::make_shared<const Config>(std::move(cfg))) {
  bootToken_ = mustRandomHex(32);
  sessionToken_ = mustRandomHex(32);
  pairedSessionToken_ = mustRandomHex(32);
  csrfToken_ = mustRandomHex(32);
}

Desktop::~Desktop() { stopServing(); }

Config Desktop::config() const {
  std::lock_guard lock(cfgMu_);
  return *cfg_;
}

void Desktop::setConfig(const Config& cfg) {
  auto next = std::make_shared<const Config>(cfg);
  std::lock_guard lock(cfgMu_);
  cfg_ = std::move(next);
}

RouteTable Desktop::buildRouteTable() {
  RouteTable table;
  PartnerRouteBindings partnerRoutes;
  registerV05StageAssetRoutes(partnerRoutes);
  registerV05Routes(table, partnerRoutes);
  registerPageAssetRoutes(table);
  registerShellRoutes(table);
  registerPairingRoutes(table);
  registerPageRoute(table);
  return table;
}

Result<std::string> Desktop::Listen(const std::function<void(RouteTable&)>& extraRoutes) {
  RouteTable table = buildRouteTable();
  if (extraRoutes) extraRoutes(table);
  auto server = std::make_unique<HttpServer>(*this, std::move(table));
  auto port = server->bind();
  if (!port.ok()) return Error{port.error()};
  addr_ = "127.0.0.1:" + std::to_string(port.value());
  preparePage();
  server_ = std::move(server);
  server_->start();
  return addr_;
}

void Desktop::stopServing() {
  if (server_) server_->stop();
}

std::string Desktop::ensurePairedSessionToken() {
  std::lock_guard lock(pairMu);
  if (trimSpace(pairedSessionToken_).empty()) pairedSessionToken_ = mustRandomHex(32);
  return pairedSessionToken_;
}

std::string Desktop::pairedTokenValue() const {
  std::lock_guard lock(pairMu);
  return trimmed(pairedSessionToken_);
}

void Desktop::setAppContext(AppContext ctx) {
  if (appCtxPtr_.load() != nullptr) return;
  appCtx_ = std::make_unique<AppContext>(std::move(ctx));
  appCtxPtr_.store(appCtx_.get());
}

const AppContext* Desktop::appContext() const { return appCtxPtr_.load(); }

bool Desktop::isAllowedTailscaleHost(const std::string& host) const {
  {
    std::lock_guard lock(pairMu);
    if (!allowTailscaleHost) return false;
  }
  return isTailnetHostName(host);
}

bool Desktop::isLocalDeployerRequest(const Request& r) const {
  if (r.pairedSession) return false;
  const std::string paired = pairedTokenValue();
  if (!paired.empty()) {
    if (auto c = r.cookie(kSessionCookie); c && constantTimeEq(*c, paired)) return false;
    if (auto b = bearerToken(r); b && constantTimeEq(*b, paired)) return false;
  }
  if (isAllowedTailscaleHost(r.host)) return false;
  const std::string forwarded = trimmed(r.header("X-Forwarded-For"));
  if (!forwarded.empty()) {
    const std::string first = trimmed(std::string_view(forwarded).substr(0, forwarded.find(',')));
    if (!first.empty() && !isLoopbackHostOrIP(first)) return false;
  }
  const std::string remote = trimmed(r.remoteAddr);
  return remote.empty() || isLoopbackHostOrIP(remote);
}

bool Desktop::requireLocalDeployer(ReplyWriter& w, const Request& r) const {
  if (isLocalDeployerRequest(r)) return true;
  writeJSON(w, 403,
            Json{{"ok", false},
                 {"error", "DEPLOYER_LOCAL_ONLY"},
                 {"reason_code", "DEPLOYER_LOCAL_ONLY"},
                 {"reason", "这项初始边界确认仅限在电脑本机窗口操作"}});
  return false;
}

}  // namespace velkin
