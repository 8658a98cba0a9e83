/*
 * Joins the window loop and the tray through lambdas, so that neither needs to know the other's
 * type. run stores the boot URL, builds the loop, hands it to the caller and then blocks in it.
 * The tray is built later, from inside the loop, when the loop calls the start function it was
 * given. What the tray polls or triggers comes back through this object to the supervisor, the
 * phone client or the loop.
 */
#include "app/ui_shell.h"

#include "app/tray_proactive.h"
#include "common/config_store.h"
#include "common/files.h"
#include "common/log.h"
#include "conversation/gateway/supervisor.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/subject_identity.h"
#include "living/runtime/day_runtime.h"
#include "platform/desktop_ui.h"
#include "platform/notifier.h"
#include "platform/opener.h"
#include "server/desktop.h"
#include "server/embedded_assets.h"
#include "server/pairing_routes.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kWorldProbe = 240ms;
constexpr auto kWorldRead = 1800ms;

std::string hashOf(const std::string& url) {
  const auto at = url.find('#');
  return at == std::string::npos ? "" : url.substr(at + 1);
}

}  // namespace

std::string ensureIconFile(const std::string& appDir) {
  const auto logo = findEmbeddedAsset("img", "logo.png");
  if (!logo) return "";
  const std::string path = joinPath(appDir, "velkin-icon.png");
  const FileRead current = readFile(path);
  // Comparing the bytes spares a write at each start, yet still replaces an icon left with other
  // content.
  if (current.ok() && current.bytes == *logo) return path;
  if (auto st = writeFileAtomic(path, *logo, 0600); !st.ok()) {
    logf("tray: 无法写出图标文件：{}", st.error());
    return "";
  }
  return path;
}

UiShell::UiShell(DesktopUI& ui, Desktop& desk, Supervisor& sup, QuitChannel& quit, const LaunchMode& mode,
                 Notifier& notifier, Opener& opener, std::function<void()> shutdown)
    : ui_(ui), desk_(desk), sup_(sup), quit_(quit), mode_(mode), notifier_(notifier), opener_(opener),
      shutdown_(std::move(shutdown)), iconPath_(ensureIconFile(desk.appDataDir())) {}

UiShell::~UiShell() = default;

std::optional<SvcStatus> UiShell::firstService() {
  const SupSnapshot snapshot = sup_.Snapshot();
  if (snapshot.services.empty()) return std::nullopt;
  return snapshot.services.front();
}

WorldRead UiShell::readWorld() {
  // The short probe comes first so that a day service that is down costs about 240 ms and not the
  // 1.8 s of the full read.
  if (!desk_.phone().dayServiceUp(kWorldProbe)) return {};
  const PhoneReply reply = desk_.phone().phoneGetJSON(kWorldPath, kWorldRead);
  if (reply.failed() || !reply.doc) return {WorldRead::State::failed, {}};
  return {WorldRead::State::ok, reply.doc->members()};
}

void UiShell::run(const std::string& bootURL, const std::function<void(WindowLoop&)>& loopReady) {
  bootURL_ = bootURL;
  const bool closeToTray = desk_.config().current().closeToTray;

  // The companion's name from the identity file ("TA" when it names none).
  auto displayName = [this] { return desk_.identity().readSubjectIdentity().name; };

  // The lambdas capture this and read loop_ and tray_ only when called; both are set by then,
  // since nothing runs them before runUI.
  loop_ = std::make_unique<WindowLoop>(WindowLoopDeps{
      ui_, quit_, opener_, shutdown_, mode_.startRoute, mode_.hidden, closeToTray, "http://" + desk_.addr(),
      iconPath_, displayName,
      [this](const std::string& url) { return oneTimeBootLink(desk_, hashOf(url)); },
      [this, displayName] {
        tray_ = std::make_unique<TrayController>(TrayDeps{
            ui_.tray(), quit_, notifier_, opener_, desk_.appDataDir(), iconPath_, displayName,
            [this] { return firstService(); }, [this] { return readWorld(); },
            trayProactiveStatusSource(desk_), [this] { return ui_.window().isOpen(); },
            [this](const std::string& hash) { loop_->navigateWindow(bootURL_, hash); },
            [this] { desk_.dayRuntime().ensureV05Runtime(nullptr, desk_.config().current()); },
            [this] { sup_.Restart(); },
            [this] {
              // Closing the channel also wakes runUI, which calls the same shutdown function at
              // its end, so that function has to bear a second call.
              quit_.close();
              shutdown_();
            }});
        return tray_->start();
      },
      [this] { sup_.Restart(); }});
  loopReady(*loop_);
  loop_->runUI(bootURL);
}

}  // namespace velkin
