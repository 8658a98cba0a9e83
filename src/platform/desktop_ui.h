// The window toolkit as the application's window loop drives it.
//
// One toolkit loop runs the whole user interface on the main thread (runLoop). The window loop's
// decisions run on another thread and ask for one window at a time with runWindow, which blocks
// that thread until the window has gone. Request handlers reach the open window through window()
// (window_host.h). Nothing here is called on the toolkit's own thread, except that the tray and
// the page bindings call back on it, and those callbacks hand their work to other threads.
#pragma once

#include "platform/tray.h"
#include "platform/window_host.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace velkin {

// What a new window shows and how.
struct WindowSpec {
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
  bool wizard = false;            // centred at its size, no saved geometry, data kept in memory only
  std::string origin;             // "http://127.0.0.1:<port>": the page's own origin
  std::string iconPath;           // PNG
};

// The page bindings, each answering its promise with a text. They run on the toolkit's thread and
// must return at once.
struct PageBindings {
  std::function<std::string()> restart;
  std::function<std::string()> quit;
  std::string version;
};

struct WindowRun {
  bool created = false;     // false: the web view could not be made (nothing was shown)
  WindowState capturedAtClose;  // the geometry captured when the window closed (normal window)
};

class DesktopUI {
 public:
  virtual ~DesktopUI() = default;
  // Runs the toolkit loop on the calling (main) thread until quitLoop.
  virtual void runLoop() = 0;
  // Ends runLoop; from any thread, later calls do nothing.
  virtual void quitLoop() = 0;
  // Opens a window and blocks until it has been destroyed. Never on the toolkit's thread.
  virtual WindowRun runWindow(const WindowSpec& spec, const PageBindings& bindings) = 0;
  // The window view of the request handlers.
  virtual WindowHost& window() = 0;
  virtual TrayHost& tray() = 0;
};

// Opens the toolkit on the display, or gives nothing where there is none (no display, or a build
// without the window libraries); the desktop then runs headless. appDir holds the web view's data
// ("webview") and window.json. onDownload announces a finished or failed download.
struct DesktopUIOptions {
  std::string appDir;
  std::function<void(const std::string& title, const std::string& body)> announce;
  std::function<void(const std::string& url)> openExternal;  // other origins, in the default browser
  // Whether the room stage's mini strip is shown and the geometry it replaced; a capture keeps
  // that geometry while the strip is shown. Called from any thread; none: never mini.
  std::function<std::pair<bool, WindowState>()> miniModePreState;
  // Called on the toolkit's thread once a move, resize or drag of the main window has settled
  // (the first placement included); it must return at once. None: nobody listens.
  std::function<void()> onMoveResizeSettled;
};
std::unique_ptr<DesktopUI> openDesktopUI(const DesktopUIOptions& options);

}  // namespace velkin
