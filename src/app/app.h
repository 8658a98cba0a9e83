// One run of the desktop process: everything start-up builds, and the one shutdown.
#pragma once

#include "app/modes.h"
#include "common/quit_channel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace velkin {

class BackendReaders;
class ChatTurns;
class Desktop;
class DesktopUI;
class FileConfigStore;
class LocalWslHost;
class Notifier;
class Opener;
class PairingState;
class PhoneClient;
class PyWorker;
class SubjectIdentitySource;
class Supervisor;
class TurnGate;
class UIReport;
class UiShell;
class WindowHost;

class App {
 public:
  explicit App(LaunchMode mode);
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
  QuitChannel quit_;
  std::once_flag shutdownOnce_;
  std::unique_ptr<LocalWslHost> wsl_;
  std::unique_ptr<FileConfigStore> config_;
  std::unique_ptr<PyWorker> py_;
  std::unique_ptr<Supervisor> sup_;
  std::atomic<Supervisor*> supForLogs_{nullptr};  // read by the log rotation task
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<Opener> opener_;
  std::unique_ptr<DesktopUI> ui_;  // none: headless
  std::unique_ptr<WindowHost> noWindow_;
  std::atomic<WindowHost*> window_{nullptr};
  std::unique_ptr<PairingState> pairing_;
  std::unique_ptr<PhoneClient> phone_;
  std::unique_ptr<UIReport> uiReport_;
  std::unique_ptr<BackendReaders> readers_;
  std::unique_ptr<SubjectIdentitySource> identity_;
  std::unique_ptr<TurnGate> turnGate_;
  std::unique_ptr<ChatTurns> chat_;  // after what its background tasks use, so it goes first
  std::unique_ptr<Desktop> desk_;
  std::unique_ptr<UiShell> shell_;
};

// Flushes the process log and ends the process at once (the last-resort exit).
[[noreturn]] void exitNow(int code);

}  // namespace velkin
