/*
 * Starts the server in a fixed order and holds the state that handlers read without a lock. The
 * address, the prepared page and server_ are all set before start(), so no request can see them
 * half made. A failed bind returns before any of them changes.
 */
#include "server/desktop.h"

#include "common/tokens.h"
#include "server/embedded_assets.h"
#include "server/http_server.h"
#include "server/page_routes.h"

namespace velkin {

Desktop::Desktop(DesktopDeps deps)
    : deps_(std::move(deps)),
      bootToken_(mustRandomHex(32)),
      sessionToken_(mustRandomHex(32)),
      csrfToken_(mustRandomHex(32)) {}

Desktop::~Desktop() { stopServing(); }

Result<std::string> Desktop::Listen(const std::function<void(RouteTable&)>& mountRoutes) {
  RouteTable table;
  mountRoutes(table);
  auto server = std::make_unique<HttpServer>(*this, std::move(table));
  auto port = server->bind();
  if (!port.ok()) return Error{port.error()};
  addr_ = "127.0.0.1:" + std::to_string(port.value());
  preparedPage_ = preparePage(findEmbeddedAsset("page", "index.html").value_or(""), csrfToken_, startRoute());
  server_ = std::move(server);
  server_->start();
  return addr_;
}

void Desktop::stopServing() {
  if (server_) server_->stop();
}

void Desktop::setAppContext(AppContext ctx) {
  // A later call changes nothing, so a pointer from appContext() stays valid as long as this
  // object lives.
  if (appCtxPtr_.load() != nullptr) return;
  appCtx_ = std::make_unique<AppContext>(std::move(ctx));
  // Stored last: a reader sees null or a finished context.
  appCtxPtr_.store(appCtx_.get());
}

const AppContext* Desktop::appContext() const { return appCtxPtr_.load(); }

}  // namespace velkin
