// The one main window: a frameless GTK window holding a WebKitGTK view of the page.
//
// Threads: everything that touches GTK runs on the GTK thread. The window's state (open, position,
// size, maximised, minimised, visible) is copied into a snapshot under mu_ from GTK's events, and
// request handlers read that snapshot; their actions are posted to the GTK thread. A window is
// referred to across threads only through this object, never by a widget pointer.
#pragma once

#include "platform/desktop_ui.h"
#include "platform/window_chrome.h"
#include "platform/window_geometry.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;

namespace velkin {

class GtkWindowHost final : public WindowHost {
 public:
  explicit GtkWindowHost(const DesktopUIOptions& options);
  ~GtkWindowHost() override;

  // Opens the window (on the GTK thread) and blocks the caller until it has been destroyed.
  WindowRun run(const WindowSpec& spec, const PageBindings& bindings);

  bool isOpen() const override;
  bool isMaximized() const override;
  void minimize() override;
  bool toggleMax() override;
  void postClose() override;
  void dragBegin() override;
  void dragEnd() override;
  void applyTheme(bool light) override;
  void setBedtimeTint(bool on) override;
  void evalScript(const std::string& script) override;
  void setTitle(const std::string& title) override;
  WindowState captureState() override;
  void saveState(const WindowState& state) override;
  MonitorRect monitorRect() const override;
  void showAsStrip(const WindowRect& rect) override;
  void restoreFromStrip(const WindowRect& rect) override;
  void destroy() override;

  // Announces a finished or failed download.
  void announce(const std::string& title, const std::string& body);

  struct Live;  // the GTK side of the open window (GTK thread only)

 private:
  struct Snapshot {
    bool open = false;
    int x = 0, y = 0, w = 0, h = 0;
    int restoreW = 0, restoreH = 0;  // the last size while not maximised
    bool maximized = false;
    bool iconified = false;
    bool visible = false;
    ScreenArea primary;
    MonitorRect monitor;
  };
  struct Drag {
    bool running = false;
    std::uint64_t generation = 0;
  };

  // GTK thread.
  bool create(const WindowSpec& spec, const PageBindings& bindings);
  void place(const WindowSpec& spec);
  void paintColors(const FrameColors& colors);
  void startDragOnLoop();
  void finishDrag(std::uint64_t generation, bool moved, int cursorY);
  void observeMoveResize();
  void moveToStripRect(const WindowRect& rect);
  void refreshSnapshot();
  void onDeleted();
  void onDestroyed();
  WebKitWebContext* sharedContext();
  friend struct LiveCallbacks;

  WindowState captureFrom(const Snapshot& s) const;

  DesktopUIOptions options_;
  NormalDesktopState normal_;
  ThemeFlags theme_;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  Snapshot snap_;
  Drag drag_;

  // Set by destroy(): no window opens any more.
  std::atomic<bool> destroyed_{false};

  // GTK thread only.
  Live* live_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::shared_ptr<std::promise<WindowRun>> ended_;
  WindowRun run_;
};

}  // namespace velkin
