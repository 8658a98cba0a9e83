/*
 * Decides which window is shown when, and ends the program. runUI picks the wizard, hidden or
 * normal course; windowLoop then alternates between a blocking window and a wait for the next URL.
 * Other threads reach the loop through slot_ and windowClosed_, both guarded by mu_, and through
 * the quit channel, whose token ends each wait. Every course ends in runUI with the channel closed
 * first and shutdown called after it.
 */
#include "app/window_loop.h"

#include "common/log.h"
#include "common/start_route.h"
#include "common/tasks.h"
#include "common/text.h"
#include "common/version.h"
#include "platform/opener.h"

#include <thread>

namespace velkin {

namespace {

using namespace std::chrono_literals;

struct WindowSize {
  int w, h, minW, minH;
};
constexpr WindowSize kMainWindow{1180, 830, 320, 620};
constexpr WindowSize kWizardWindow{540, 420, 480, 360};

}  // namespace

// Read from deps_, since the parameter has been moved from. The copy exists because runUI may turn
// it off when no tray shows.
WindowLoop::WindowLoop(WindowLoopDeps deps) : deps_(std::move(deps)), closeToTray_(deps_.closeToTray) {}

bool WindowLoop::wizard() const { return isWizardRoute(deps_.startRoute); }

std::string WindowLoop::windowTitle(const std::string& startRoute, const std::string& displayName) {
  if (startRoute == "uninstall") return "velkin · 安全卸载向导";
  if (startRoute == "setup") return "velkin · 安装向导";
  const std::string name = trimmed(displayName);
  return name.empty() ? "velkin" : "velkin · " + name;
}

void WindowLoop::runUI(const std::string& bootURL) {
  if (wizard()) {
    showWindowBlocking(bootURL, nullptr);
  } else {
    const bool trayShown = deps_.startTray && deps_.startTray();
    // Without a tray icon, a window closed to the tray would leave a running program that the user
    // has no icon to reopen or end.
    if (!trayShown && closeToTray_) {
      logLine("tray: 没有托盘宿主，关闭窗口即退出程序");
      closeToTray_ = false;
    }
    std::optional<std::string> first = bootURL;
    if (deps_.hidden && trayShown) {
      logLine("hidden mode: tray only, no window");
      first = waitForURL(nullptr);
    } else if (deps_.hidden) {
      logLine("hidden mode: 没有托盘宿主，直接打开窗口");
    }
    if (first) windowLoop(*first);
  }
  deps_.quit.close();
  deps_.shutdown();
}

void WindowLoop::windowLoop(std::string url) {
  while (true) {
    // a quit that came first (a signal while the desktop started) opens no window
    if (deps_.quit.closed()) return;
    {
      std::lock_guard lock(mu_);
      // Reset before the window opens; a flag left from the previous window would end the next
      // wait at once.
      windowClosed_ = false;
    }
    showWindowBlocking(url, [this] {
      {
        std::lock_guard lock(mu_);
        windowClosed_ = true;
      }
      cv_.notify_all();
    });
    // Gives a queued URL, which opens the next window at once, or an empty text when the window
    // just closed, or nullopt when the program is quitting.
    auto next = waitForURL(&windowClosed_);
    if (!next) return;
    if (next->empty()) {
      // Closed to the tray: wait for the next URL or the end.
      next = waitForURL(nullptr);
      if (!next) return;
    }
    url = *next;
  }
}

std::optional<std::string> WindowLoop::waitForURL(const bool* closed) {
  std::unique_lock lock(mu_);
  // The stop token lets a quit end the wait although the predicate stays false. A queued URL is
  // checked first and wins over both a closed window and a quit; windowLoop then sees the quit
  // before it opens anything.
  cv_.wait(lock, deps_.quit.token(), [&] { return slot_ || (closed && *closed); });
  if (slot_) {
    std::string url = std::move(*slot_);
    slot_.reset();
    return url;
  }
  if (deps_.quit.closed()) return std::nullopt;
  return std::string();
}

void WindowLoop::navigateWindow(const std::string& url, const std::string& hash) {
  if (deps_.ui.window().isOpen()) {
    std::string script = "window.focus();";
    if (!hash.empty()) script += "location.hash='" + hash + "';";
    // Makes the script's result undefined instead of the assigned hash text.
    script += "void 0;";
    deps_.ui.window().evalScript(script);
    return;
  }
  {
    std::lock_guard lock(mu_);
    if (slot_) return;  // the slot is taken: this URL is dropped
    slot_ = hash.empty() ? url : url + "#" + hash;
  }
  cv_.notify_all();
}

PageBindings WindowLoop::bindings() {
  PageBindings b;
  b.version = kProgramVersion;
  b.restart = [this] {
    if (deps_.restartGateway) spawnGuarded("binding.restart", deps_.restartGateway);
    return std::string("accepted");
  };
  b.quit = [this] {
    spawnGuarded("binding.quit", [this] {
      // Leaves the page time to receive "ok" before the closing channel starts to end the program.
      std::this_thread::sleep_for(150ms);
      deps_.quit.close();
    });
    return std::string("ok");
  };
  return b;
}

void WindowLoop::showWindowBlocking(const std::string& url, const std::function<void()>& closedToTray) {
  const bool isWizard = wizard();
  const WindowSize size = isWizard ? kWizardWindow : kMainWindow;
  WindowSpec spec;
  spec.url = url;
  spec.title = windowTitle(deps_.startRoute, deps_.displayName ? deps_.displayName() : "");
  spec.width = size.w;
  spec.height = size.h;
  spec.minWidth = size.minW;
  spec.minHeight = size.minH;
  spec.wizard = isWizard;
  spec.origin = deps_.origin;
  spec.iconPath = deps_.iconPath;
  logf("window: requested {}x{} (standalone={}, scale {:.2f})", size.w, size.h, isWizard, 1.0);

  const WindowRun run = deps_.ui.runWindow(spec, bindings());
  if (!run.created) {
    logLine("网页视图不可用，回退到默认浏览器");
    (void)deps_.opener.openURL(deps_.browserLink ? deps_.browserLink(url) : url);
    // Called whatever closeToTray_ says: no window is left to wait on, so the loop goes on to wait
    // for the next URL while the browser shows the page.
    if (closedToTray) closedToTray();
    // The wizard keeps serving, so that the browser finds the server, until the quit channel
    // closes (its close button does that where no window is open).
    if (isWizard) deps_.quit.wait();
    return;
  }
  // The wizard's size is not saved, as it would replace the main window's.
  if (!isWizard && run.capturedAtClose.valid) deps_.ui.window().saveState(run.capturedAtClose);

  if (isWizard) {
    deps_.quit.close();
    return;
  }
  // Checked before closeToTray_, so that an update ends the program even where closing normally
  // hides it.
  if (updating_) {
    logLine("window closed while updating -> quitting");
    deps_.quit.close();
    return;
  }
  if (!closeToTray_) {
    logLine("window closed, close_to_tray=false -> quitting");
    deps_.quit.close();
  }
  // Also reached after the quit above; waitForURL then finds the flag set, no URL and the channel
  // closed, and returns nullopt.
  if (closedToTray) closedToTray();
}

}  // namespace velkin
