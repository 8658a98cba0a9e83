// A window that records what the handlers asked of it. Handlers call it on the server's worker
// threads while the test reads it: every piece of its state is behind one lock.
// A fake toolkit (fake_desktop_ui.h) gives it the window's openness and what closing does.
#pragma once

#include "platform/window_host.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velkin {

class FakeWindow final : public WindowHost {
 public:
  FakeWindow() = default;
  FakeWindow(std::function<bool()> openness, std::function<void()> close)
      : openness_(std::move(openness)), close_(std::move(close)) {}

  bool isOpen() const override {
    if (openness_) return openness_();
    std::lock_guard lock(mu_);
    return open_;
  }
  bool isMaximized() const override {
    std::lock_guard lock(mu_);
    return maximized_;
  }
  void minimize() override { record("minimize"); }
  bool toggleMax() override {
    std::lock_guard lock(mu_);
    maximized_ = !maximized_;
    return maximized_;
  }
  void postClose() override {
    record("close");
    if (close_) close_();
  }
  void dragBegin() override { record("drag"); }
  void dragEnd() override { record("dragend"); }
  void applyTheme(bool light) override { record(light ? "theme:light" : "theme:dark"); }
  void evalScript(const std::string& script) override { record("eval:" + script); }
  void setTitle(const std::string& title) override { record("title:" + title); }
  WindowState captureState() override {
    std::lock_guard lock(mu_);
    return state_;
  }
  void saveState(const WindowState& s) override { record("save:" + std::to_string(s.w)); }
  void setBedtimeTint(bool on) override { record(on ? "tint:on" : "tint:off"); }
  MonitorRect monitorRect() const override {
    std::lock_guard lock(mu_);
    return monitor_;
  }
  void showAsStrip(const WindowRect& r) override { record("strip:" + rectText(r)); }
  void restoreFromStrip(const WindowRect& r) override { record("restore:" + rectText(r)); }
  void destroy() override {
    record("destroy");
    if (close_) close_();
  }

  // What the test sets up.
  void setOpen(bool open) {
    std::lock_guard lock(mu_);
    open_ = open;
  }
  void setState(const WindowState& state) {
    std::lock_guard lock(mu_);
    state_ = state;
  }
  // The rectangle and monitor the window reports (ok false: not placed, or minimised).
  void setMonitor(const MonitorRect& monitor) {
    std::lock_guard lock(mu_);
    monitor_ = monitor;
  }

  // What was asked, in order.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return log_;
  }

 private:
  static std::string rectText(const WindowRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
  }
  void record(std::string s) {
    std::lock_guard lock(mu_);
    log_.push_back(std::move(s));
  }

  const std::function<bool()> openness_;
  const std::function<void()> close_;
  mutable std::mutex mu_;
  bool open_ = true;
  bool maximized_ = false;
  WindowState state_{10, 20, 1180, 830, false, true};
  MonitorRect monitor_;
  std::vector<std::string> log_;
};

}  // namespace velkin
