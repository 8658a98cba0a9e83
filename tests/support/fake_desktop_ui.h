// Stand-ins for the window toolkit, the tray, the notifier and the opener, recording what the
// window loop and the tray asked of them. A window "opened" by runWindow stays open until the
// test closes it (closeWindow) or something posts a close; runWindow then returns.
#pragma once

#include "platform/desktop_ui.h"
#include "platform/notifier.h"
#include "platform/opener.h"
#include "support/fake_window.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <atomic>
#include <string>
#include <vector>

namespace velkin {

class FakeTray final : public TrayHost {
 public:
  bool hostAvailable() const override { return available; }
  bool show(const std::string&, const std::string& tooltip, const std::vector<TrayItem>& items,
            std::function<void(const std::string&)> onClick) override {
    std::lock_guard lock(mu_);
    shown = true;
    tooltip_ = tooltip;
    for (const auto& i : items) titles_[i.id] = i.title;
    click_ = std::move(onClick);
    return true;
  }
  void setItemTitle(const std::string& id, const std::string& title) override {
    std::lock_guard lock(mu_);
    titles_[id] = title;
  }
  void setTooltip(const std::string& tooltip) override {
    std::lock_guard lock(mu_);
    tooltip_ = tooltip;
  }
  void quit() override {
    std::lock_guard lock(mu_);
    quitCalled = true;
  }
  // A click on an item, as the toolkit reports it.
  void click(const std::string& id) {
    std::function<void(const std::string&)> f;
    {
      std::lock_guard lock(mu_);
      f = click_;
    }
    if (f) f(id);
  }
  std::string title(const std::string& id) {
    std::lock_guard lock(mu_);
    return titles_[id];
  }
  std::string tooltip() {
    std::lock_guard lock(mu_);
    return tooltip_;
  }

  bool available = true;
  std::atomic<bool> shown{false};  // read by tests while the loop's thread sets it
  std::atomic<bool> quitCalled{false};

 private:
  std::mutex mu_;
  std::map<std::string, std::string> titles_;
  std::string tooltip_;
  std::function<void(const std::string&)> click_;
};

class FakeNotifier final : public Notifier {
 public:
  void notify(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mu_);
    sent_.push_back(title + "|" + body);
  }
  std::vector<std::string> sent() {
    std::lock_guard lock(mu_);
    return sent_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> sent_;
};

class FakeOpener final : public Opener {
 public:
  Status openURL(const std::string& url) override { return record("url:" + url); }
  Status openFolder(const std::string& path) override { return record("folder:" + path); }
  std::vector<std::string> opened() {
    std::lock_guard lock(mu_);
    return opened_;
  }

 private:
  Status record(std::string s) {
    std::lock_guard lock(mu_);
    opened_.push_back(std::move(s));
    return Status::success();
  }
  std::mutex mu_;
  std::vector<std::string> opened_;
};

// The window view of the fake toolkit: open while a runWindow call is in progress.
class FakeDesktopUI final : public DesktopUI {
 public:
  void runLoop() override {}
  void quitLoop() override {}

  WindowRun runWindow(const WindowSpec& spec, const PageBindings& bindings) override {
    std::unique_lock lock(mu_);
    specs_.push_back(spec);
    bindings_ = bindings;
    if (failWebView) return {false, {}};
    window_.open = true;
    closeRequested_ = false;
    cv_.notify_all();
    cv_.wait(lock, [this] { return closeRequested_; });
    window_.open = false;
    cv_.notify_all();
    return {true, captured};
  }

  WindowHost& window() override { return view_; }
  TrayHost& tray() override { return tray_; }
  FakeTray& fakeTray() { return tray_; }

  // Closes the open window as its close button would; false when none opened in time.
  bool closeWindow(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, limit, [this] { return window_.open; })) return false;
    closeRequested_ = true;
    cv_.notify_all();
    return cv_.wait_for(lock, limit, [this] { return !window_.open; });
  }
  // Waits until the n-th window (1-based) has opened.
  bool waitWindows(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return specs_.size() >= n && window_.open; });
  }
  std::vector<WindowSpec> specs() {
    std::lock_guard lock(mu_);
    return specs_;
  }
  bool isOpen() {
    std::lock_guard lock(mu_);
    return window_.open;
  }
  PageBindings bindings() {
    std::lock_guard lock(mu_);
    return bindings_;
  }
  std::vector<std::string> windowCalls() { return view_.calls(); }

  bool failWebView = false;
  WindowState captured{10, 20, 1180, 830, false, true};

 private:
  struct State {
    bool open = false;
  };
  bool isOpenConst() const {
    std::lock_guard lock(mu_);
    return window_.open;
  }
  void requestClose() {
    std::lock_guard lock(mu_);
    if (window_.open) closeRequested_ = true;
    cv_.notify_all();
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  State window_;
  bool closeRequested_ = false;
  std::vector<WindowSpec> specs_;
  PageBindings bindings_;
  // The handlers' view: open while a window runs; its calls are recorded.
  FakeWindow view_{[this] { return isOpenConst(); }, [this] { requestClose(); }};
  FakeTray tray_;
};

}  // namespace velkin
