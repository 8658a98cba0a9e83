// The tray: its menu and what the items do, the click loop, and the two pollers: the status
// poller (every 4 s: gateway and world lines, tooltip) and the letter poller (every 25 s: a new
// proactive letter sets the new-letter flag and, while no window is open, raises a notification).
//
// Threads: the toolkit reports clicks on its own thread; they are queued and carried out by the
// click loop. The pollers and the click loop are threads of their own that sleep until their
// next turn, a click or the end: the pollers end with the quit channel, the click loop carries out
// no click once it has closed, and all end with the controller's destruction. mu_ guards the new-letter flag, the last announced
// letter id and the tray model; menu titles and the tooltip are handed to the tray outside it.
#pragma once

#include "app/tray_texts.h"
#include "common/json.h"
#include "common/quit_channel.h"
#include "platform/tray.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkin {

class Notifier;
class Opener;

// How a read of the companion's world went.
struct WorldRead {
  enum class State { unreachable, failed, ok };
  State state = State::unreachable;
  Json reply;
};

// What the tray reads and does; app wires them to the running system (stand-ins where the
// subsystem is not built yet).
struct TrayDeps {
  TrayHost& tray;
  QuitChannel& quit;
  Notifier& notifier;
  Opener& opener;
  std::string appDir;   // "打开日志目录"
  std::string iconPath;
  std::function<std::string()> displayName;                   // the companion's name, may be empty
  std::function<std::optional<SvcStatus>()> firstService;    // the supervisor's first service row
  std::function<WorldRead()> readWorld;                       // probe and read within the poller's bounds
  std::function<Json()> proactiveStatus;                      // never fails; {} for "nothing pending"
  std::function<bool()> windowOpen;
  std::function<void(const std::string& hash)> navigate;      // navigateWindow(boot URL, hash)
  std::function<void()> wakeWorld;                            // "唤醒雾汀世界"
  std::function<void()> restartGateway;                       // "重启网关"
  std::function<void()> quitAll;                              // "退出": close the quit channel, shutdown
};

// What the tray shows, for tests and diagnostics.
struct TrayModel {
  std::string tooltip;
  std::vector<TrayItem> items;
  std::string title(const std::string& id) const;
};

class TrayController {
 public:
  static constexpr std::chrono::seconds kStatusEvery{4};
  static constexpr std::chrono::seconds kLetterEvery{25};

  explicit TrayController(TrayDeps deps);
  ~TrayController();
  TrayController(const TrayController&) = delete;
  TrayController& operator=(const TrayController&) = delete;

  // Shows the icon when a tray host runs, then starts the click loop and the pollers: the letter
  // poller always (its notice reaches the desktop's notifications too), the status poller only
  // with an icon shown (it writes nothing but the icon's menu and tooltip). Returns whether the
  // icon is reachable.
  bool start(bool startPollers = true);

  // The toolkit's click report (any thread): queued for the click loop.
  void clicked(const std::string& id);
  // One turn of each poller (the pollers' own loops call these).
  void runStatusOnce();
  void runLetterOnce();
  // Carries out one item's action at once.
  void act(const std::string& id);

  TrayModel model() const;
  bool newLetter() const;

 private:
  void setTitle(const std::string& id, const std::string& title);
  void setTooltip(const std::string& tooltip);
  void clickLoop(std::stop_token stop);
  void every(std::stop_token stop, std::chrono::seconds period, void (TrayController::*turn)());
  bool waitOrStop(std::stop_token stop, std::chrono::milliseconds d);

  TrayDeps deps_;
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  bool newLetter_ = false;
  std::string lastLetterId_;
  TrayModel model_;
  std::deque<std::string> clicks_;
  std::vector<std::jthread> threads_;
};

}  // namespace velkin
