// The user interface's shapes and the loop that ties the window to the tray:
//  - wizard (start route "setup" or "uninstall"): one window, no tray; its end ends the program;
//  - hidden start: the tray only, until a navigation asks for the window;
//  - normal: the window; closing it hides the program in the tray when close_to_tray is on (as
//    loaded at start) and a tray host runs, else ends it; a tray item or a navigation opens a new
//    window on the same data folder.
// A one-slot navigation channel carries URLs to the next window; a URL that finds the slot taken
// is dropped. Where the web view cannot be made, the default browser shows the page instead.
//
// runUI runs on a thread of its own, never the toolkit's: runWindow blocks it while a window is
// open. It returns after shutdown.
#pragma once

#include "common/quit_channel.h"
#include "platform/desktop_ui.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace velkin {

class Opener;

struct WindowLoopDeps {
  DesktopUI& ui;
  QuitChannel& quit;
  Opener& opener;
  std::function<void()> shutdown;
  std::string startRoute;  // "", "setup", "install" or "uninstall"
  bool hidden = false;
  bool closeToTray = true;  // the setting as loaded at start
  std::string origin;       // "http://127.0.0.1:<port>"
  std::string iconPath;
  std::function<std::string()> displayName;                        // may be empty
  std::function<std::string(const std::string& url)> browserLink;  // one-time link for the default browser
  // Starts the tray (its icon, click loop and pollers); returns whether a tray host shows it.
  std::function<bool()> startTray;
  std::function<void()> restartGateway;  // velkinRestart
};

class WindowLoop {
 public:
  explicit WindowLoop(WindowLoopDeps deps);

  void runUI(const std::string& bootURL);

  // Brings the open window to the page (a fixed hash of the tray, or empty), or queues the URL
  // for the next window. Never blocks.
  void navigateWindow(const std::string& url, const std::string& hash);
  // Set by the updater before it closes the window: the end of that window quits.
  void setUpdating(bool on) { updating_ = on; }
  // Whether closing the window keeps the program in the tray.
  bool closesToTray() const { return closeToTray_; }

  // The window's title: "velkin", or "velkin · <name>".
  static std::string windowTitle(const std::string& startRoute, const std::string& displayName);

 private:
  bool wizard() const;
  void windowLoop(std::string url);
  void showWindowBlocking(const std::string& url, const std::function<void()>& closedToTray);
  // Waits for a URL on the channel (or, with closed set, for that too); nullopt at quit.
  std::optional<std::string> waitForURL(const bool* closed);
  PageBindings bindings();

  WindowLoopDeps deps_;
  std::atomic<bool> updating_{false};
  bool closeToTray_ = true;
  std::mutex mu_;
  std::condition_variable_any cv_;  // woken by the slot, a closed window and the quit channel
  std::optional<std::string> slot_;
  bool windowClosed_ = false;
};

}  // namespace velkin
