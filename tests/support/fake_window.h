// A window that records what the handlers asked of it.
#pragma once

#include "platform/window_host.h"

#include <mutex>
#include <string>
#include <vector>

namespace velkin {

class FakeWindow final : public WindowHost {
 public:
  bool isOpen() const override { return open; }
  bool isMaximized() const override { return maximized; }
  void minimize() override { record("minimize"); }
  bool toggleMax() override {
    maximized = !maximized;
    return maximized;
  }
  void postClose() override { record("close"); }
  void dragBegin() override { record("drag"); }
  void dragEnd() override { record("dragend"); }
  void applyTheme(bool light) override { record(light ? "theme:light" : "theme:dark"); }
  void evalScript(const std::string& script) override { record("eval:" + script); }
  void setTitle(const std::string& title) override { record("title:" + title); }
  WindowState captureState() override { return state; }
  void saveState(const WindowState& s) override { record("save:" + std::to_string(s.w)); }
  void destroy() override { record("destroy"); }

  std::vector<std::string> calls() {
    std::lock_guard lock(mu);
    return log;
  }

  bool open = true;
  bool maximized = false;
  WindowState state{10, 20, 1180, 830, false, true};

 private:
  void record(std::string s) {
    std::lock_guard lock(mu);
    log.push_back(std::move(s));
  }
  std::mutex mu;
  std::vector<std::string> log;
};

}  // namespace velkin
