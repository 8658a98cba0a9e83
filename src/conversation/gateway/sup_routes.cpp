/*
 * Connects two HTTP paths to the desktop's supervisor, one reading its snapshot and one asking for
 * a restart.
 */
#include "conversation/gateway/sup_routes.h"

#include "conversation/gateway/supervisor.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

namespace velkin {

namespace {

void handleSupStatus(Desktop& desk, const Request&, ReplyWriter& w) {
  writeJSON(w, 200, supSnapshotJson(desk.sup().Snapshot()));
}

void handleSupRestart(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  // Only queues the restart, so the reply says nothing of its outcome; that shows up later in the
  // status document.
  desk.sup().RestartLater();
  writeJSON(w, 200, Json{{"ok", true}, {"accepted", true}});
}

}  // namespace

void registerSupRoutes(RouteTable& table) {
  table.add("/api/sup/status", handleSupStatus);
  table.add("/api/sup/restart", handleSupRestart);
}

}  // namespace velkin
