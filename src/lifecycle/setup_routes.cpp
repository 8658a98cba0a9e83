/*
 * Answers the setup and uninstall panes over HTTP. Each handler checks the method, reads a
 * size-capped JSON body into a small struct through bindFields, calls the install, launch or
 * uninstall code and writes one JSON reply. Refusals by that code are sent as status 200 with ok
 * false and a reason, so a client must look at ok and not only at the status. The handlers share
 * no state of their own: places, configuration and lock come from the Desktop. Where the process
 * is to end, the reply is written first and quitAfter is called last.
 */
#include "lifecycle/setup_routes.h"

#include "common/config_store.h"
#include "common/files.h"
#include "common/log.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "common/version.h"
#include "conversation/gateway/supervisor.h"
#include "conversation/profile/installed.h"
#include "lifecycle/install_folder_rules.h"
#include "lifecycle/native_setup.h"
#include "lifecycle/quit_after.h"
#include "lifecycle/self_removal.h"
#include "lifecycle/uninstall.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "platform/autostart.h"
#include "platform/process.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <chrono>
#include <optional>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kSetupBodyCap = 32768;
constexpr std::int64_t kBrowseBodyCap = 16384;
constexpr auto kLaunchQuitDelay = 280ms;
constexpr auto kUninstallQuitDelay = 950ms;
constexpr int kRouteStopWaitRounds = 2;
constexpr auto kRouteStopLimit = 8s;
constexpr const char* kPickerTitle = "选择 velkin 桌面程序安装位置";

// The optionals keep an absent field apart from false: an absent desktop_shortcut becomes true,
// while an absent autostart keeps the present setting.
struct SetupBody {
  std::string installDir;
  std::optional<bool> desktopShortcut;
  std::optional<bool> autostart;
};
void bindFields(RecordFields& f, SetupBody& b) {
  f.add("install_dir", b.installDir).add("desktop_shortcut", b.desktopShortcut).add("autostart", b.autostart);
}

struct BrowseBody {
  std::string current;
};
void bindFields(RecordFields& f, BrowseBody& b) { f.add("current", b.current); }

struct LaunchBody {
  std::string installDir;
};
void bindFields(RecordFields& f, LaunchBody& b) { f.add("install_dir", b.installDir); }

struct UninstallBody {
  std::string mode;
  bool launchUnins = false;
};
void bindFields(RecordFields& f, UninstallBody& b) { f.add("mode", b.mode).add("launch_unins", b.launchUnins); }

// True when the desktop was started on the setup or uninstall page; handleLaunch starts a program
// and quits only then.
bool standalone(const Desktop& desk) { return desk.startRoute() == "setup" || desk.startRoute() == "uninstall"; }

bool methodAllowed(const Request& r, ReplyWriter& w, std::initializer_list<std::string_view> allowed) {
  return requireMethod(r, w, allowed, Json{{"ok", false}});
}

// An empty optional means the 400 reply has already been written, so the caller must return
// without writing another. The matching bindFields overload is chosen by the type of Body.
template <class Body>
std::optional<Body> readBody(const Request& r, ReplyWriter& w, std::int64_t cap, bool allowEmpty) {
  Body body;
  RecordFields fields;
  bindFields(fields, body);
  if (decodeJSONObjectBody(w, r, cap, allowEmpty, fields)) return body;
  writePartnerV07JSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
  return std::nullopt;
}

AutostartPlace autostartPlace(Desktop& desk) {
  return AutostartPlace{desk.installPlaces().autostartEntry, desk.executablePath()};
}

// The folder a route names: the trimmed, cleaned text, else the default install folder.
std::string folderOrDefault(Desktop& desk, std::string_view text) {
  // An empty text and "." both count as no choice, so the process's working directory is never
  // taken as the folder.
  const std::string folder = cleanFolder(text);
  return folder.empty() || folder == "." ? defaultInstallDir(desk.installPlaces()) : folder;
}

// The initialisers are positional and must stay in the order of UninstallContext's members.
UninstallContext uninstallContext(Desktop& desk) {
  return UninstallContext{desk.wsl(),         desk.dayRuntime(),      desk.config().current(),
                          desk.appDataDir(), desk.executablePath(), desk.installPlaces()};
}

void handleSetup(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!methodAllowed(r, w, {"GET", "POST"})) return;
  const InstallPlaces& places = desk.installPlaces();
  if (r.method == "GET") {
    const std::string dir = defaultInstallDir(places);
    const bool already = fileExists(joinPath(dir, std::string(kInstalledProgramName)));
    // A platform without a desktop shortcut place has an empty path, which does not count as a
    // missing shortcut.
    const bool shortcutMissing = !places.desktopShortcut.empty() && !fileExists(places.desktopShortcut);
    // The desktop_shortcut value below is the pane's preset: false only when the program is
    // installed and its shortcut is gone, so a reinstall does not bring back a removed shortcut.
    // With nothing installed it is true.
    const Config cfg = desk.config().current();
    writePartnerV07JSON(w, 200,
                        Json{{"ok", true},
                             {"default_dir", dir},
                             {"already_installed", already},
                             {"version", std::string(kProgramVersion)},
                             {"autostart", ReadAutostart(autostartPlace(desk)).enabled},
                             {"desktop_shortcut", !(already && shortcutMissing)},
                             {"wsl_distro", cfg.distro},
                             {"wsl_profile", cfg.profile},
                             {"wsl_ready", installed(desk.wsl(), cfg)},
                             {"standalone", standalone(desk)},
                             {"start_route", desk.startRoute()}});
    return;
  }
  std::optional<SetupBody> body = readBody<SetupBody>(r, w, kSetupBodyCap, false);
  if (!body) return;
  // The folder goes on as typed, because performNativeSetup itself replaces a blank one with the
  // default.
  SetupChoice choice{.folder = body->installDir,
                     .desktopShortcut = body->desktopShortcut.value_or(true),
                     .autostart = body->autostart.value_or(ReadAutostart(autostartPlace(desk)).enabled)};
  const Result<std::string> target =
      performNativeSetup(SetupContext{places, desk.executablePath(), desk.appDataDir()}, choice);
  if (!target.ok()) return writePartnerV07JSON(w, 200, Json{{"ok", false}, {"reason", target.error()}});
  writePartnerV07JSON(w, 200,
                      Json{{"ok", true},
                           {"install_dir", dirName(target.value())},
                           {"target_exe", target.value()},
                           {"steps", Json::array({"prepare", "files", "shortcuts", "registry"})}});
}

void handleBrowse(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!methodAllowed(r, w, {"POST"})) return;
  std::optional<BrowseBody> body = readBody<BrowseBody>(r, w, kBrowseBodyCap, true);
  if (!body) return;
  const std::string start = folderOrDefault(desk, body->current);
  const std::optional<std::string> chosen = desk.pickFolder(kPickerTitle, start);
  // No value and a blank path are both answered as a cancelled choice, not as an error.
  if (!chosen || trimSpace(*chosen).empty()) {
    return writePartnerV07JSON(w, 200, Json{{"ok", false}, {"cancelled", true}});
  }
  writePartnerV07JSON(w, 200, Json{{"ok", true}, {"path", withProgramFolderName(*chosen)}});
}

void handleLaunch(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!methodAllowed(r, w, {"POST"})) return;
  std::optional<LaunchBody> body = readBody<LaunchBody>(r, w, kBrowseBodyCap, false);
  if (!body) return;
  const std::string folder = folderOrDefault(desk, body->installDir);
  std::string program = joinPath(folder, std::string(kInstalledProgramName));
  // With no program in the folder the running one is started instead. If its path is unknown too,
  // the folder's path stays and the start below reports the failure.
  if (!fileExists(program) && !desk.executablePath().empty()) program = desk.executablePath();
  if (!standalone(desk)) {
    return writePartnerV07JSON(w, 200, Json{{"ok", true}, {"launched", program}, {"closing", false}});
  }
  // The lock is given up before the start, because this process lives on for the quit delay and
  // the new one would otherwise meet a lock still held.
  desk.releaseInstanceLock();
  if (Status st = startOutliving({program}, dirName(program)); !st.ok()) {
    logf("v07 setup: 启动 {} 失败（{}）", program, st.error());
    return writePartnerV07JSON(
        w, 200, Json{{"ok", false}, {"launched", program}, {"reason", "启动 velkin.exe 失败：" + st.error()}});
  }
  writePartnerV07JSON(w, 200, Json{{"ok", true}, {"launched", program}, {"closing", true}});
  quitAfter(desk, kLaunchQuitDelay);
}

// For display only. It does not compare the folder with the recorded install, as
// programFolderForRemoval does, so the folder shown can differ from one that may be removed.
std::string programFolderShown(Desktop& desk) {
  const std::string& exe = desk.executablePath();
  if (!exe.empty() && isSafeToRemoveInstallDir(dirName(exe))) return dirName(exe);
  return defaultInstallDir(desk.installPlaces());
}

void handleUninstallRoute(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!methodAllowed(r, w, {"GET", "POST"})) return;
  // The copy taken here lets the reply name the kept profile even after clean_cache has deleted
  // config.json.
  const Config cfg = desk.config().current();
  if (r.method == "GET") {
    writePartnerV07JSON(w, 200,
                        Json{{"ok", true},
                             {"exe_dir", programFolderShown(desk)},
                             {"app_data_dir", desk.appDataDir()},
                             {"wsl_distro", cfg.distro},
                             {"wsl_root", cfg.root},
                             {"wsl_profile", cfg.profile},
                             {"wsl_day_root", cfg.dayRoot},
                             {"standalone", standalone(desk)}});
    return;
  }
  std::optional<UninstallBody> body = readBody<UninstallBody>(r, w, kSetupBodyCap, false);
  if (!body) return;
  // " Clean_Cache " becomes "clean_cache". Any other text is accepted, deletes just the two basic
  // files and is echoed in the reply.
  std::string mode = toLowerUnicode(trimSpace(body->mode));
  if (mode.empty()) mode = "keep_data";

  // The context is built before anything is stopped or deleted, so both uninstall steps below work
  // from the configuration as it was when the request came.
  const UninstallContext context = uninstallContext(desk);
  (void)SetAutostart(false, autostartPlace(desk));
  desk.sup().Stop();
  stopBackendForUninstall(context, kRouteStopWaitRounds, kRouteStopLimit);
  std::vector<std::string> files = {"window.json", "panic.log"};
  // Only clean_cache adds the settings and proactive files; the default keep_data leaves them in
  // place.
  if (mode == "clean_cache") files.insert(files.end(), {".velkin-v07-proactive.json", "proactive.json", "config.json"});
  deleteAppDataEntries(desk.appDataDir(), files);
  // Without launch_unins the registrations and program stay, and this process keeps running after
  // the reply.
  if (body->launchUnins) removeRegistrationsAndProgram(context);

  writePartnerV07JSON(w, 200,
                      Json{{"ok", true},
                           {"mode", mode},
                           {"launched_unins", body->launchUnins},
                           {"profile_kept", cfg.profile},
                           {"steps", Json::array({"autostart", "gateway", "cache"})}});
  if (body->launchUnins) quitAfter(desk, kUninstallQuitDelay);
}

}  // namespace

// "/home/u/Apps" becomes "/home/u/Apps/velkin", while "/opt/Velkin" is returned unchanged. When
// there is no slash, rfind gives npos and adding 1 wraps to 0, so the whole text is the last
// element. The root is handled apart to avoid "//velkin".
std::string withProgramFolderName(std::string_view chosen) {
  std::string folder = cleanFolder(chosen);
  const std::string_view last = std::string_view(folder).substr(folder.rfind('/') + 1);
  if (equalFoldUnicode(last, "velkin")) return folder;
  return folder == "/" ? "/velkin" : folder + "/velkin";
}

// Only path and handler are bound here, so each handler must refuse unwanted methods itself
// through methodAllowed.
void registerSetupRoutes(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v07/setup", handleSetup)
      .bind("/api/v07/setup/browse", handleBrowse)
      .bind("/api/v07/setup/launch", handleLaunch)
      .bind("/api/v07/uninstall", handleUninstallRoute);
}

}  // namespace velkin
