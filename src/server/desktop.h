// The application object: one per process, shared by the server and every route handler.
//
// Desktop stays small: each subsystem owns its state in a class of its own, with its own lock,
// and is reached here through one accessor. The application (src/app/) builds every subsystem
// and passes it in through DesktopDeps; a feature adds nothing here. What Desktop keeps itself
// (the boot, session and CSRF tokens, the address and the prepared page) is fixed before
// serving starts and read without a lock afterwards; the application context is set once.
#pragma once

#include "common/config.h"
#include "common/result.h"
#include "platform/folder_picker.h"
#include "platform/install_places.h"
#include "server/feature_objects.h"
#include "server/page_routes.h"
#include "server/route_table.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velkin {

class BackendReaders;
class ChatTurns;
class CompanionStores;
class ConfigStore;
class DayRuntime;
class HttpServer;
class Lifecycle;
class PairingState;
class PhoneClient;
class PyWorker;
class QuitChannel;
class SettingsState;
class SubjectIdentitySource;
class Supervisor;
class TownSwitching;
class UIReport;
class WindowHost;
class WorldPackageCache;
class WslHost;

// What the desktop is given by the application (and by tests).
struct DesktopDeps {
  Supervisor& sup;
  WslHost& wsl;
  PyWorker& py;
  BackendReaders& readers;  // the backend files' and stores' readers (conversation/profile/backend_paths.h)
  WindowHost& window;
  QuitChannel& quit;
  ConfigStore& config;    // the settings (common/config_store.h)
  PairingState& pairing;  // pairing tokens and the paired session (server/pairing_state.h)
  PhoneClient& phone;     // the day service's phone API (living/kit/phone_client.h)
  UIReport& uiReport;     // the page's last UI report (server/ui_report.h)
  DayRuntime& dayRuntime; // the day service's start, stop and living control (living/runtime/day_runtime.h)
  const SubjectIdentitySource& identity;  // the companion's name and pronoun (living/kit/subject_identity.h)
  ChatTurns& chat;        // the chat routes' turn gate and background tasks (conversation/talk/chat_turns.h)
  WorldPackageCache& worldPackages;      // the world package bundle's cache slot (living/world/world_package.h)
  TownSwitching& towns;                  // the town lock of switches and generations (living/world/world_switch.h)
  CompanionStores& companionStores;      // future questions, phrases and receipts (living/stores/companion_stores.h)
  FeatureObjects features;               // the partner features' own objects (server/feature_objects.h)
  std::function<void()> beforeQuit;      // the quit route runs it before it answers
  std::function<void()> shutdown;        // ends the running system, once
  std::function<void(int)> exitProcess;  // ends the process after shutdown
  std::string startRoute;                // "", "setup", "install" or "uninstall"
  std::string appDataDir;
  // the settings routes' cached model id and export lock (conversation/profile/settings_state.h)
  SettingsState& settings;
  std::function<void(const std::string&)> openFolder;  // shows a folder in the file manager, detached
  std::function<void(const std::string&)> openBrowser; // opens a web address in the default browser, detached
  bool hiddenStart = false;                            // started hidden (-h, --hidden, --tray)
  Lifecycle& lifecycle;        // installation, updates and data portability (lifecycle/lifecycle.h)
  std::string executablePath;  // this program's own path, read at start ("" when unknown)
  // What the backend's install steps download with (lifecycle/download_inputs.h), read at start.
  std::map<std::string, std::string> bootstrapDownloads;
  // Where an install of the desktop goes (platform/install_places.h), read at start.
  InstallPlaces installPlaces;
  FolderPicker pickFolder;                  // the system's folder picker (platform/folder_picker.h)
  std::function<void()> releaseInstanceLock;  // lets the installed copy take this app-data folder
  std::function<void()> markUpdating;  // the window loop's updating flag: the window's end now quits
};

// Set once, just before the user interface starts; read without a lock afterwards.
struct AppContext {
  Config cfg;
  std::string url;
};

class Desktop {
 public:
  explicit Desktop(DesktopDeps deps);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // ---- server ----
  // Binds, builds the route table with mountRoutes (the application's mount, app/route_mount.h;
  // tests add routes of their own), starts serving; returns "127.0.0.1:<port>".
  Result<std::string> Listen(const std::function<void(RouteTable&)>& mountRoutes);
  const std::string& addr() const { return addr_; }
  void stopServing();
  // The page with its meta tags, prepared once by Listen and unchanged after (replies send it from
  // where it stands).
  const PreparedPage& preparedPage() const { return preparedPage_; }

  // ---- tokens ----
  const std::string& bootToken() const { return bootToken_; }
  const std::string& sessionToken() const { return sessionToken_; }
  const std::string& csrfToken() const { return csrfToken_; }

  // ---- subsystems ----
  ConfigStore& config() const { return deps_.config; }
  PairingState& pairing() const { return deps_.pairing; }
  PhoneClient& phone() const { return deps_.phone; }
  UIReport& uiReport() const { return deps_.uiReport; }
  DayRuntime& dayRuntime() const { return deps_.dayRuntime; }
  const SubjectIdentitySource& identity() const { return deps_.identity; }
  ChatTurns& chat() const { return deps_.chat; }
  WorldPackageCache& worldPackages() const { return deps_.worldPackages; }
  TownSwitching& towns() const { return deps_.towns; }
  CompanionStores& companionStores() const { return deps_.companionStores; }
  // A partner feature's own object, by its type (server/feature_objects.h).
  template <class T>
  T& feature() const { return deps_.features.get<T>(); }
  Supervisor& sup() { return deps_.sup; }
  WslHost& wsl() { return deps_.wsl; }
  PyWorker& py() { return deps_.py; }
  BackendReaders& readers() { return deps_.readers; }
  WindowHost& window() { return deps_.window; }
  QuitChannel& quit() { return deps_.quit; }
  SettingsState& settings() { return deps_.settings; }
  Lifecycle& lifecycle() { return deps_.lifecycle; }

  // ---- launch and the process ----
  const std::string& startRoute() const { return deps_.startRoute; }
  const std::string& appDataDir() const { return deps_.appDataDir; }
  bool hiddenStart() const { return deps_.hiddenStart; }
  const std::string& executablePath() const { return deps_.executablePath; }
  const std::map<std::string, std::string>& bootstrapDownloads() const { return deps_.bootstrapDownloads; }
  // Hands the folder to the file manager; a failed start is not reported.
  void openFolder(const std::string& path) { if (deps_.openFolder) deps_.openFolder(path); }
  // Hands a web address to the default browser; a failed start is not reported.
  void openBrowser(const std::string& url) { if (deps_.openBrowser) deps_.openBrowser(url); }
  const InstallPlaces& installPlaces() const { return deps_.installPlaces; }
  // The chosen folder, or nothing (cancelled, or no picker).
  std::optional<std::string> pickFolder(const std::string& title, const std::string& start) {
    return deps_.pickFolder ? deps_.pickFolder(title, start) : std::nullopt;
  }
  void releaseInstanceLock() { if (deps_.releaseInstanceLock) deps_.releaseInstanceLock(); }
  void markUpdating() { if (deps_.markUpdating) deps_.markUpdating(); }
  void beforeQuit() { if (deps_.beforeQuit) deps_.beforeQuit(); }
  void shutdown() { if (deps_.shutdown) deps_.shutdown(); }
  void exitProcess(int code) { if (deps_.exitProcess) deps_.exitProcess(code); }

  // ---- app context ----
  void setAppContext(AppContext ctx);
  const AppContext* appContext() const;

 private:
  DesktopDeps deps_;
  std::string addr_;
  std::string bootToken_;
  std::string sessionToken_;
  std::string csrfToken_;
  PreparedPage preparedPage_;
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<AppContext> appCtx_;
  std::atomic<const AppContext*> appCtxPtr_{nullptr};
};

}  // namespace velkin
