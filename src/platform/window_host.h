// The native window as the request handlers reach it. Handlers never touch the toolkit: they
// read the window's last known state and post actions to the window's thread.
// NoWindow stands for "no window is open" (headless runs, tests).
#pragma once

#include <string>

namespace velkin {

struct WindowState {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool maximized = false;
  bool valid = false;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool isOpen() const = 0;
  virtual bool isMaximized() const = 0;
  virtual void minimize() = 0;
  // Toggles and returns the state after the toggle.
  virtual bool toggleMax() = 0;
  virtual void postClose() = 0;
  virtual void dragBegin() = 0;
  virtual void dragEnd() = 0;
  virtual void applyTheme(bool light) = 0;
  virtual void evalScript(const std::string& script) = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual WindowState captureState() = 0;
  virtual void saveState(const WindowState& state) = 0;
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
