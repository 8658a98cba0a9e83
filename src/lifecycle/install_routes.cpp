/*
 * Starts the installation as a background task and reports its progress. The install state is
 * claimed before the task is spawned, so a page that polls right after the reply already finds the
 * new run.
 */
#include "lifecycle/install_routes.h"

#include "lifecycle/install_run.h"
#include "lifecycle/lifecycle.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

namespace velkin {

namespace {

void handleInstall(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  Lifecycle& lifecycle = desk.lifecycle();
  if (std::optional<Json> busy = lifecycle.install().tryBegin(std::chrono::system_clock::now())) {
    writeJSON(w, 200, Json{{"ok", false}, {"reason", "已在安装中"}, {"state", std::move(*busy)}});
    return;
  }
  // The InstallRun is built on the request's thread and captured by value; it refers to the
  // desktop's parts and not to the request.
  lifecycle.inBackground("install.run", [run = installRunFor(desk)] { runInstall(run); });
  writeJSON(w, 200, Json{{"ok", true}, {"started", true}});
}

void handleInstallState(Desktop& desk, const Request&, ReplyWriter& w) {
  writeJSON(w, 200, desk.lifecycle().install().toJson(std::chrono::system_clock::now()));
}

}  // namespace

void registerInstallRoutes(RouteTable& table) {
  table.add("/api/install", handleInstall);
  table.add("/api/install/state", handleInstallState);
}

}  // namespace velkin
