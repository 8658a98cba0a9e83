/*
 * Answers the diagnose request by building the archive, opening its folder and replying with its
 * path, size and name.
 */
#include "conversation/diagnostics/diagnostics_routes.h"

#include "common/error_text.h"
#include "common/files.h"
#include "conversation/diagnostics/diagnostics_archive.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

#include <sys/stat.h>

namespace velkin {

namespace {

void handleDiagnose(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  const Result<std::string> path = buildDiagnostics(desk, std::chrono::system_clock::now());
  // A failed export is still answered with status 200; the caller has to look at ok.
  if (!path.ok()) return writeJSON(w, 200, Json{{"ok", false}, {"reason", shortErr(path.error())}});
  struct stat st {};
  // A failed stat gives size 0, and the reply still says ok.
  const long long size = ::stat(path->c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  desk.openFolder(dirName(*path));
  writeJSON(w, 200, Json{{"ok", true}, {"path", *path}, {"size", size}, {"name", baseName(*path)}});
}

}  // namespace

void registerDiagnosticsRoutes(RouteTable& table) { table.add("/api/diagnose", handleDiagnose); }

}  // namespace velkin
