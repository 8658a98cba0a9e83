// One run of the desktop process: everything start-up builds, and the one shutdown.
#pragma once

#include "app/modes.h"
#include "common/quit_channel.h"
#include "common/task_group.h"
#include "features/stage/room_stage.h"
#include "living/world/world_package.h"
#include "living/world/world_switch.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace velkin {

class DayRuntime;
class BackendReaders;
class ChatTurns;
class CompanionStores;
class Desktop;
class DesktopUI;
class FileConfigStore;
class LanMobileBridge;
class Lifecycle;
class LocalWslHost;
class Notifier;
class Opener;
class PairingState;
class PhoneClient;
class ProactiveOutreach;
class PyWorker;
class SettingsState;
class SubjectIdentitySource;
class Supervisor;
class TurnGate;
class UIReport;
class UiShell;
class WindowLoop;
class WindowHost;

class App {
 public:
  // releaseInstanceLock lets the setup wizard's hand-over give the app-data folder to the
  // installed copy.
  explicit App(LaunchMode mode, std::function<void()> releaseInstanceLock = {});
  ~App();

  // The start-up sequence; returns the process's exit status once the user interface has ended.
  int runMain();
  // Ends the running system once; concurrent callers wait for the first run to finish.
  void shutdown();
  QuitChannel& quit() { return quit_; }
  // SIGINT and SIGTERM: close the quit channel and the window (its geometry is saved first).
  void quitFromSignal();

 private:
  void warmSidecar();
  void decideGatewayStart();
  void runUI(const std::string& bootURL);
  void runHeadless(const std::string& bootURL);

  LaunchMode mode_;
  std::function<void()> releaseInstanceLock_;
  QuitChannel quit_;
  std::once_flag shutdownOnce_;
  RoomStage roomStage_;  // before the window, whose captures read its mini state
  std::unique_ptr<LocalWslHost> wsl_;
  std::unique_ptr<FileConfigStore> config_;
  std::unique_ptr<SubjectIdentitySource> identity_;
  // The day service's runtime: the supervisor starts it before each gateway launch and stops it
  // with the gateway; the tray's "唤醒雾汀世界" runs its start sequence on a guarded task of its
  // own, without a log function: dayRuntime_->ensureV05Runtime({}, config_->current()).
  std::unique_ptr<DayRuntime> dayRuntime_;
  std::unique_ptr<PyWorker> py_;
  std::unique_ptr<Supervisor> sup_;
  std::atomic<Supervisor*> supForLogs_{nullptr};  // read by the log rotation task
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<Opener> opener_;
  std::unique_ptr<DesktopUI> ui_;  // none: headless
  std::unique_ptr<WindowHost> noWindow_;
  std::atomic<WindowHost*> window_{nullptr};
  // The window roof's optics, observed on a task of their own after each settled move.
  TaskGroup windowOpticsTasks_;
  std::unique_ptr<PairingState> pairing_;
  std::unique_ptr<PhoneClient> phone_;
  std::unique_ptr<UIReport> uiReport_;
  std::unique_ptr<BackendReaders> readers_;
  std::unique_ptr<TurnGate> turnGate_;
  std::unique_ptr<ChatTurns> chat_;  // after what its background tasks use, so it goes first
  WorldPackageCache worldPackages_;
  TownSwitching towns_;
  std::unique_ptr<CompanionStores> companionStores_;
  std::unique_ptr<ProactiveOutreach> proactive_;  // after the phone client its tasks use
  std::unique_ptr<SettingsState> settings_;
  std::unique_ptr<Lifecycle> lifecycle_;  // after what its tasks use
  std::unique_ptr<LanMobileBridge> lanBridge_;  // off at start; closed (within 2 s) at shutdown
  std::unique_ptr<Desktop> desk_;
  std::unique_ptr<UiShell> shell_;
  std::atomic<WindowLoop*> windowLoop_{nullptr};  // the shell's, for the updater (request threads)
};

// Flushes the process log and ends the process at once (the last-resort exit).
[[noreturn]] void exitNow(int code);

}  // namespace velkin
