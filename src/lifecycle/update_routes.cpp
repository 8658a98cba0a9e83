/*
 * Drives the updater over HTTP in three steps, check, download and install, with the progress
 * readable at any time. The handlers keep no state of their own: they move the UpdateState held by
 * Lifecycle and answer at once, while checks and downloads run as background jobs. A generation
 * number ties each job to the check it belongs to, so a job that has been overtaken can be
 * recognised. Outcomes of the jobs therefore show up in the state, not in the reply that started
 * them.
 */
#include "lifecycle/update_routes.h"

#include "common/clock.h"
#include "common/files.h"
#include "common/version.h"
#include "lifecycle/lifecycle.h"
#include "lifecycle/native_setup.h"
#include "lifecycle/quit_after.h"
#include "lifecycle/updater.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

#include <variant>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kInstallQuitDelay = 400ms;

void handleCheck(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  Lifecycle& lifecycle = desk.lifecycle();
  const std::uint64_t generation = lifecycle.update().beginCheck();
  const std::string source = manifestURL(lifecycle.updateManifest(), desk.executablePath(), desk.appDataDir());
  // The job outlives this request, so generation and source are copied; lifecycle is held by
  // reference and must outlive the job.
  lifecycle.inBackground("update.check", [&lifecycle, generation, source] {
    lifecycle.update().finishCheck(generation, CheckUpdate(std::string(kProgramVersion), source));
  });
  writeJSON(w, 200, Json{{"ok", true}, {"started", true}});
}

void handleDownload(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  Lifecycle& lifecycle = desk.lifecycle();
  auto begun = lifecycle.update().tryBeginDownload();
  // The variant holds either a refusal text or a ticket, and the ticket carries the generation and
  // the check result the download works from.
  if (auto* reason = std::get_if<std::string>(&begun)) {
    writeJSON(w, 200, Json{{"ok", false}, {"reason", *reason}});
    return;
  }
  DownloadTicket ticket = std::get<DownloadTicket>(std::move(begun));
  const std::string folder = updateDownloadFolder(desk.appDataDir());
  lifecycle.inBackground("update.download", [&lifecycle, ticket = std::move(ticket), folder] {
    UpdateState& state = lifecycle.update();
    // The callbacks capture the job's locals by reference, which holds because DownloadUpdate
    // returns its result before they go out of scope.
    const DownloadTarget target{
        .folder = folder,
        .nanos = unixNanos(),
        .progress = [&](std::int64_t done, std::int64_t expected) {
          return state.downloadProgress(ticket.generation, done, expected);
        },
        .keepGoing = [&] { return !lifecycle.stopping() && state.isCurrent(ticket.generation); }};
    const Result<std::string> file = DownloadUpdate(target, ticket.status);
    const bool current =
        state.finishDownload(ticket.generation, file.ok() ? file.value() : "", file.ok() ? "" : file.error());
    // Overtaken by a later check: the file belongs to no check any more.
    if (!current && file.ok()) (void)removeFile(file.value());
  });
  writeJSON(w, 200, Json{{"ok", true}, {"started", true}});
}

void handleInstall(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  UpdateState& state = desk.lifecycle().update();
  const std::optional<std::string> installer = state.tryBeginInstall();
  if (!installer) {
    writeJSON(w, 200, Json{{"ok", false}, {"reason", "还没有下载好的更新"}});
    return;
  }
  // The reply goes out before the installer is started, so a failure after this point can be seen
  // in the state only.
  writeJSON(w, 200, Json{{"ok", true}, {"installing", true}});
  // Without a known executable path, the program to restart is looked for in the default install
  // folder.
  const std::string program = !desk.executablePath().empty()
                                  ? desk.executablePath()
                                  : joinPath(defaultInstallDir(desk.installPlaces()), std::string(kInstalledProgramName));
  if (Status st = InstallUpdate(*installer, InstallPlan{.appDataDir = desk.appDataDir(), .program = program}); !st.ok()) {
    state.installFailed(st.error());
    return;
  }
  // Reached only when InstallUpdate succeeded; after a failure the desktop keeps running.
  quitAfter(desk, kInstallQuitDelay, true);
}

void handleState(Desktop& desk, const Request&, ReplyWriter& w) { writeJSON(w, 200, desk.lifecycle().update().toJson()); }

}  // namespace

void registerUpdateRoutes(RouteTable& table) {
  table.add("/api/update/check", handleCheck);
  table.add("/api/update/download", handleDownload);
  table.add("/api/update/install", handleInstall);
  table.add("/api/update/state", handleState);
}

}  // namespace velkin
