// The user interface of a desktop that has a display: the window loop, the tray with its pollers,
// notifications and the opener, wired to the running system; the letter poller reads the proactive
// status (app/tray_proactive.h).
#pragma once

#include "app/modes.h"
#include "app/tray_controller.h"
#include "app/window_loop.h"
#include "living/runtime/svc_status.h"

#include <functional>
#include <memory>
#include <string>

namespace velkin {

class Desktop;
class DesktopUI;
class Notifier;
class Opener;
class QuitChannel;
class Supervisor;

// The tray and notification icon: the logo as a PNG file in the app-data folder (written when
// missing or different); empty when it cannot be written.
std::string ensureIconFile(const std::string& appDir);

class UiShell {
 public:
  UiShell(DesktopUI& ui, Desktop& desk, Supervisor& sup, QuitChannel& quit, const LaunchMode& mode,
          Notifier& notifier, Opener& opener, std::function<void()> shutdown);
  ~UiShell();

  // Runs the chosen shape until the program ends (after shutdown). Not on the toolkit's thread.
  // loopReady is handed the window loop once it exists, before it runs; the loop lives as long as
  // this shell.
  void run(const std::string& bootURL, const std::function<void(WindowLoop&)>& loopReady);

 private:
  std::optional<SvcStatus> firstService();
  WorldRead readWorld();

  DesktopUI& ui_;
  Desktop& desk_;
  Supervisor& sup_;
  QuitChannel& quit_;
  LaunchMode mode_;
  Notifier& notifier_;
  Opener& opener_;
  std::function<void()> shutdown_;
  std::string iconPath_;
  std::string bootURL_;
  std::unique_ptr<TrayController> tray_;
  std::unique_ptr<WindowLoop> loop_;
};

}  // namespace velkin
