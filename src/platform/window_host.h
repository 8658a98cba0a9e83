// The native window as the request handlers reach it. Handlers never touch the toolkit: they
// read the window's last known state (kept current from the toolkit's events) and post actions to
// the window's thread; toggleMax waits, within a short bound, for the state the window manager
// confirmed. Every method is safe from any thread.
// NoWindow stands for "no window is open" (headless runs, tests).
#pragma once

#include <cstdint>
#include <string>

namespace velkin {

// The saved geometry of the main window: the zero record (all 0, both flags false) means "none".
// When Maximized, X and Y are the maximised rectangle's corner and W and H the size to restore to.
struct WindowState {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t w = 0;
  std::int64_t h = 0;
  bool maximized = false;
  bool valid = false;

  bool operator==(const WindowState&) const = default;
};

// A window rectangle in screen pixels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  bool operator==(const WindowRect&) const = default;
};

// The window's rectangle and the work area of the monitor it is on (for the room stage's optics).
struct MonitorRect {
  int left = 0, top = 0, right = 0, bottom = 0;              // the window
  int workLeft = 0, workTop = 0, workRight = 0, workBottom = 0;  // its monitor's work area
  bool primary = false;
  bool ok = false;
  // The monitor, as an id the host hands out (0: unknown); the same monitor keeps its id.
  std::uint64_t monitor = 0;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool isOpen() const = 0;
  virtual bool isMaximized() const = 0;
  virtual void minimize() = 0;
  // Toggles and returns the state after the toggle.
  virtual bool toggleMax() = 0;
  // Asks the window to close, as its close button would (the geometry is captured first).
  virtual void postClose() = 0;
  virtual void dragBegin() = 0;
  virtual void dragEnd() = 0;
  virtual void applyTheme(bool light) = 0;
  // The room stage's bedtime tint; with no window open it is kept for the next window.
  virtual void setBedtimeTint(bool) {}
  virtual void evalScript(const std::string& script) = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual WindowState captureState() = 0;
  virtual void saveState(const WindowState& state) = 0;
  // The open, not minimised window's rectangle and monitor; ok false otherwise.
  virtual MonitorRect monitorRect() const { return {}; }
  // The room stage's mini strip: kept above other windows, moved and sized to the rectangle and
  // shown. The toolkit's window leaves the maximised state and lifts its minimum size first.
  // Posted to the window's thread; returns at once. With no window open nothing happens.
  virtual void showAsStrip(const WindowRect&) {}
  // Back from the strip: no longer kept above, its minimum size restored, moved and sized to the
  // rectangle and shown. Posted likewise.
  virtual void restoreFromStrip(const WindowRect&) {}
  // Closes the open window, if any, and any window asked to open after it: the program is ending
  // (a quit signal may come while the window is still being made). Returns at once.
  virtual void destroy() = 0;
};

class NoWindow final : public WindowHost {
 public:
  bool isOpen() const override { return false; }
  bool isMaximized() const override { return false; }
  void minimize() override {}
  bool toggleMax() override { return false; }
  void postClose() override {}
  void dragBegin() override {}
  void dragEnd() override {}
  void applyTheme(bool) override {}
  void evalScript(const std::string&) override {}
  void setTitle(const std::string&) override {}
  WindowState captureState() override { return {}; }
  void saveState(const WindowState&) override {}
  void destroy() override {}
};

}  // namespace velkin
