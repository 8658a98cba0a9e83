/*
 * Runs the tray icon's menu: clicks go through a queue to one loop that carries them out, while
 * two timed pollers turn gateway, world and letter state into menu titles, a tooltip and
 * notifications. The model kept here mirrors what is sent to the tray, and both are changed
 * through setTitle and setTooltip. Those two take mu_ themselves, so they must be called with the
 * mutex free. The new-letter flag joins the paths: the letter poller sets it, the status poller
 * reads it for the tooltip, and opening the talk item clears it.
 */
#include "app/tray_controller.h"

#include "common/log.h"
#include "common/tasks.h"
#include "common/text.h"
#include "platform/notifier.h"
#include "platform/opener.h"

#include <algorithm>

namespace velkin {

namespace {

// These ids tie the parts together: the menu rows carry them, act chooses by them and setTitle
// finds its row by them.
const char* const kOpen = "open";
const char* const kTalk = "talk";
const char* const kWorldMap = "world-map";
const char* const kWorldMedia = "world-media";
const char* const kStatus = "status";
const char* const kWorld = "world";
const char* const kWake = "wake";
const char* const kRestart = "restart";
const char* const kLogs = "logs";
const char* const kQuit = "quit";

// The rows with an empty id are separators. The status and world rows are disabled because they
// only show text; theirs is a placeholder until the first status turn replaces it.
std::vector<TrayItem> menuItems() {
  return {
      {kOpen, "打开主界面", true},
      {kTalk, std::string(kTalkItemTitle), true},
      {kWorldMap, "街区与房间", true},
      {kWorldMedia, "相册与共读", true},
      {"", "", true},
      {kStatus, "状态：读取中…", false},
      {kWorld, "雾汀世界：等待同步…", false},
      {kWake, "唤醒雾汀世界", true},
      {kRestart, "重启网关", true},
      {"", "", true},
      {kLogs, "打开日志目录", true},
      {kQuit, "退出", true},
  };
}

bool isTrue(const Json& status, std::string_view key) {
  const auto it = status.find(key);
  return it != status.end() && it->is_boolean() && it->get<bool>();
}

std::string textOf(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

std::string TrayModel::title(const std::string& id) const {
  for (const TrayItem& item : items) {
    if (item.id == id) return item.title;
  }
  return "";
}

TrayController::TrayController(TrayDeps deps) : deps_(std::move(deps)) {
  model_.tooltip = "velkin";
  model_.items = menuItems();
}

// Stop is requested on all threads before any is joined, so they wind down side by side; clear()
// then joins them while the members they use still exist.
TrayController::~TrayController() {
  for (auto& t : threads_) t.request_stop();
  cv_.notify_all();
  threads_.clear();
}

bool TrayController::start(bool startPollers) {
  bool shown = false;
  if (deps_.tray.hostAvailable()) {
    // A click may arrive before the click loop exists; it waits in clicks_, and the loop's first
    // wait sees it.
    shown = deps_.tray.show(deps_.iconPath, model_.tooltip, model_.items, [this](const std::string& id) { clicked(id); });
  }
  threads_.emplace_back([this](std::stop_token stop) { clickLoop(stop); });
  if (startPollers) {
    if (shown) {
      threads_.emplace_back([this](std::stop_token stop) { every(stop, kStatusEvery, &TrayController::runStatusOnce); });
    }
    threads_.emplace_back([this](std::stop_token stop) { every(stop, kLetterEvery, &TrayController::runLetterOnce); });
  }
  return shown;
}

// True means the poller should end. The stop token is looked at after the wait, so a wait cut
// short by a stop is not taken for an elapsed period.
bool TrayController::waitOrStop(std::stop_token stop, std::chrono::milliseconds d) {
  return deps_.quit.waitFor(stop, d) || stop.stop_requested();
}

// The wait comes first, so the first status turn runs about 4 s after the start and the first
// letter turn about 25 s after it. The time a turn takes adds to the period.
void TrayController::every(std::stop_token stop, std::chrono::seconds period, void (TrayController::*turn)()) {
  while (!waitOrStop(stop, period)) guard("tray.poller", [this, turn] { (this->*turn)(); });
}

void TrayController::clicked(const std::string& id) {
  {
    std::lock_guard lock(mu_);
    clicks_.push_back(id);
  }
  cv_.notify_all();
}

void TrayController::clickLoop(std::stop_token stop) {
  while (true) {
    std::string id;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, stop, [this] { return !clicks_.empty(); });
      // A wake can mean a click, a stop or both; ending is checked first, so clicks still queued
      // at that point are dropped.
      if (stop.stop_requested() || deps_.quit.closed()) return;
      id = clicks_.front();
      clicks_.pop_front();
    }
    // The action runs with mu_ released: act locks it again for the talk item, and a std::mutex
    // locked twice by one thread would deadlock.
    guard("tray.click", [this, &id] { act(id); });
    if (id == kQuit) return;
  }
}

void TrayController::act(const std::string& id) {
  if (id == kOpen) return deps_.navigate("her");
  if (id == kTalk) {
    {
      std::lock_guard lock(mu_);
      // lastLetterId_ stays as it is, so a letter that is still pending is not notified a second
      // time.
      newLetter_ = false;
    }
    setTitle(kTalk, std::string(kTalkItemTitle));
    return deps_.navigate("talk");
  }
  if (id == kWorldMap) return deps_.navigate("world:map");
  if (id == kWorldMedia) return deps_.navigate("world:media");
  if (id == kWake && deps_.wakeWorld) return spawnGuarded("tray.wake", deps_.wakeWorld);
  if (id == kRestart && deps_.restartGateway) return spawnGuarded("tray.restart", deps_.restartGateway);
  if (id == kLogs) {
    (void)deps_.opener.openFolder(deps_.appDir);
    return;
  }
  if (id == kQuit) {
    deps_.tray.quit();
    deps_.quitAll();
  }
}

void TrayController::runStatusOnce() {
  const std::string name = trayName(deps_.displayName ? deps_.displayName() : "");
  setTitle(kStatus, gatewayStatusLine(deps_.firstService ? deps_.firstService() : std::nullopt, name));
  const bool letter = newLetter();
  // Without a reader the default WorldRead counts as unreachable, which shows the world as not
  // open.
  const WorldRead world = deps_.readWorld ? deps_.readWorld() : WorldRead{};
  // A failed read keeps the last world line and tooltip, whereas an unreachable world replaces
  // both. The gateway line is already updated by then.
  if (world.state == WorldRead::State::failed) return;
  if (world.state == WorldRead::State::unreachable) {
    setTitle(kWorld, std::string(kWorldOffLine));
    setTooltip(trayTooltip(name, letter, std::nullopt));
    return;
  }
  const WorldSummary summary = worldSummary(world.reply);
  setTitle(kWorld, worldLine(summary));
  setTooltip(trayTooltip(name, letter, summary));
}

void TrayController::runLetterOnce() {
  const Json status = deps_.proactiveStatus ? deps_.proactiveStatus() : Json::object();
  const bool quiet = status.is_object() && isTrue(status, "in_quiet_hours");
  const bool suppressed = status.is_object() && isTrue(status, "suppressed");
  const Json* ping = nullptr;
  if (status.is_object()) {
    // ping points into status, so it is valid only as long as that local lives.
    if (const auto it = status.find("pending_ping"); it != status.end() && it->is_object()) ping = &*it;
  }
  const std::string name = trayName(deps_.displayName ? deps_.displayName() : "");
  if (quiet || suppressed || !ping) {
    bool had = false;
    {
      std::lock_guard lock(mu_);
      // The exchange tells whether a letter was showing, so the plain title is sent once on the
      // change and not again at each quiet turn.
      had = std::exchange(newLetter_, false);
    }
    if (had) setTitle(kTalk, std::string(kTalkItemTitle));
    return;
  }
  const std::string id = trimmed(textOf(*ping, "id"));
  if (id.empty()) return;
  bool fresh = false;
  {
    std::lock_guard lock(mu_);
    newLetter_ = true;
    // Only an id that differs from the last one counts as fresh: "a", "a", "b" on three turns
    // announces twice.
    if (id != lastLetterId_) {
      lastLetterId_ = id;
      fresh = true;
    }
  }
  if (!fresh) return;
  setTooltip(trayTooltip(name, true, std::nullopt));
  setTitle(kTalk, std::string(kTalkItemTitleWithLetter));
  // A missing windowOpen counts as no open window, so the notification is raised.
  if (!deps_.windowOpen || !deps_.windowOpen()) deps_.notifier.notify(textOf(*ping, "title"), textOf(*ping, "body"));
}

void TrayController::setTitle(const std::string& id, const std::string& title) {
  {
    std::lock_guard lock(mu_);
    for (TrayItem& item : model_.items) {
      if (item.id == id) item.title = title;
    }
  }
  deps_.tray.setItemTitle(id, title);
}

void TrayController::setTooltip(const std::string& tooltip) {
  {
    std::lock_guard lock(mu_);
    model_.tooltip = tooltip;
  }
  deps_.tray.setTooltip(tooltip);
}

// Returns a copy, which the caller can read without the lock while the pollers go on changing
// titles.
TrayModel TrayController::model() const {
  std::lock_guard lock(mu_);
  return model_;
}

bool TrayController::newLetter() const {
  std::lock_guard lock(mu_);
  return newLetter_;
}

}  // namespace velkin
