/*
 * Builds the long-lived objects of the desktop process in dependency order, serves the local pages
 * and takes everything down again. runMain prepares the folders and logs, loads the settings,
 * constructs the objects and hands them to the Desktop, then listens and blocks in runUI until the
 * interface ends. With a display the toolkit keeps the main thread while a second thread runs the
 * window loop; without one the main thread waits on quit_. Both ways end in shutdown(), which does
 * its work once however many callers reach it.
 */
#include "app/app.h"

#include "app/config_store.h"
#include "conversation/profile/installed.h"
#include "app/route_mount.h"
#include "app/ui_shell.h"
#include "conversation/talk/day_service_turn_gate.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/talk/chat_turns.h"
#include "conversation/gateway/gateway_supervisor.h"
#include "conversation/identity/identity_subject.h"
#include "conversation/gateway/log_rotation.h"
#include "conversation/profile/settings_state.h"
#include "conversation/talk/talk_routes.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/log.h"
#include "common/start_route.h"
#include "common/tasks.h"
#include "common/version.h"
#include "features/outreach/proactive_outreach.h"
#include "features/stage/mini_companion.h"
#include "features/stage/window_optics.h"
#include "features/town/lan_mobile_bridge.h"
#include "living/stores/companion_stores.h"
#include "lifecycle/download_inputs.h"
#include "lifecycle/lifecycle.h"
#include "living/runtime/day_runtime.h"
#include "living/kit/phone_client.h"
#include "living/runtime/reunion_anchor.h"
#include "platform/app_data.h"
#include "platform/desktop_ui.h"
#include "platform/folder_picker.h"
#include "platform/install_places.h"
#include "platform/notifier.h"
#include "platform/opener.h"
#include "platform/own_executable.h"
#include "platform/py_worker.h"
#include "platform/webview_cleanup.h"
#include "platform/window_host.h"
#include "platform/wsl_host.h"
#include "server/desktop.h"
#include "server/page_routes.h"
#include "server/pairing_routes.h"
#include "server/pairing_state.h"
#include "server/ui_report.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

namespace velkin {

using namespace std::chrono_literals;

// _exit runs no destructors or exit handlers and flushes no stdio buffers, so the log and standard
// output are dealt with by hand first.
[[noreturn]] void exitNow(int code) {
  ProcessLog::instance().close();
  std::fflush(stdout);
  ::_exit(code);
}

App::App(LaunchMode mode, std::function<void()> releaseInstanceLock)
    : mode_(std::move(mode)), releaseInstanceLock_(std::move(releaseInstanceLock)) {}

// The wait has to be in the destructor's body: desk_ is declared after proactive_ and is therefore
// destroyed before it, so waiting in proactive_'s own destruction would come too late. proactive_
// is null when start-up returned early.
App::~App() {
  // The outreach's late tasks (a talk presence's status evaluation) use the Desktop.
  if (proactive_) proactive_->finishTasks();
}

// Returns 1 when the folders cannot be made, the brand images fail their check or the server
// cannot listen, and 0 once the interface has ended. An early return leaves the members built
// later null.
int App::runMain() {
  const std::string appDir = appDataDir();
  if (auto st = ensureDirs(); !st.ok()) {
    logLine(st.error());
    return 1;
  }
  const std::string logPath = joinPath(appDir, "desktop.log");
  const std::string gatewayLogPath = joinPath(appDir, "gateway.log");
  // This process holds desktop.log; a running gateway holds gateway.log.
  auto heldOpen = [this, logPath, gatewayLogPath](const std::string& p) {
    if (p == logPath) return true;
    // Null until the supervisor has been built; up to then gateway.log counts as not held. The
    // atomic is read here because sup_ itself is a plain pointer that the main thread fills while
    // the rotation task may be running.
    const Supervisor* sup = supForLogs_.load();
    return p == gatewayLogPath && sup != nullptr && sup->gatewayLogHeldOpen();
  };
  RotateAllLogs(appDir, heldOpen);
  startLogRotation(appDir, heldOpen);
  // Remembered so that the end of runMain closes the log only if it was opened here.
  const bool logOpen = ProcessLog::instance().open(logPath);
  setPanicLogPath(joinPath(appDir, "panic.log"));
  logf("=== velkin desktop {} start {} ===", kProgramVersion, rfc3339Local(std::chrono::system_clock::now()));
  if (auto st = checkBrandImages(); !st.ok()) {
    logLine(st.error());
    return 1;
  }

  const bool wizard = isWizardRoute(mode_.startRoute);
  if (!wizard) guard("webview.cleanup", cleanOrphanWebView);

  wsl_ = std::make_unique<LocalWslHost>();
  const LoadedConfig loaded = loadConfigRecords(*wsl_);
  // A reference into loaded, which lives until runMain returns. It keeps the start-up values; code
  // that needs later changes asks config_->current().
  const Config& cfg = loaded.effective;
  logf("config: distro={} root={} profile={} port={} (route={})", cfg.distro, cfg.root, cfg.profile, cfg.port,
       mode_.startRoute);

  // From here each object takes references to ones built above it, so the order of these lines
  // matters: moved too far up, a line would dereference an empty pointer.
  config_ = std::make_unique<FileConfigStore>(appDir, loaded);
  identity_ = std::make_unique<IdentityFileSubject>(*wsl_, *config_);
  dayRuntime_ = std::make_unique<DayRuntime>(*wsl_, *identity_);
  sup_ = std::make_unique<GatewaySupervisor>(*wsl_, *dayRuntime_, cfg, appDir);
  supForLogs_.store(sup_.get());
  py_ = std::make_unique<PyWorker>(*wsl_);
  opener_ = std::make_unique<XdgOpener>();
  // The window first: it loads the GUI module, which holds the notifier too.
  ui_ = openDesktopUI(DesktopUIOptions{
      appDir, [this](const std::string& title, const std::string& body) { notifier_->notify(title, body); },
      [this](const std::string& url) { (void)opener_->openURL(url); },
      [this] {
        const MiniModeState mini = getMiniModePreState(roomStage_);
        return std::pair{mini.active, mini.preMini};
      },
      [this, appDir] {
        windowOpticsTasks_.spawn("window.optics", [this, appDir] {
          // window_ is filled only after openDesktopUI has returned, so a geometry change reported
          // before that finds null here and does nothing.
          if (WindowHost* window = window_.load()) notifyWindowRoofGeometryChanged(roomStage_, *window, appDir);
        });
      }});
  // The window's callback above reads notifier_ when it is called, not when it is made, which is
  // why the notifier can be opened after the window. Headless, the icon path is empty and no icon
  // file is asked for.
  notifier_ = openNotifier(ui_ ? ensureIconFile(appDir) : std::string());
  noWindow_ = std::make_unique<NoWindow>();
  // Holds a window object in both cases, so the Desktop below can take a reference to it without a
  // null case.
  window_ = ui_ ? &ui_->window() : noWindow_.get();
  pairing_ = std::make_unique<PairingState>();
  // The port is looked up through the callback instead of being fixed here, so the client can
  // follow a changed dayPort without being rebuilt.
  phone_ = std::make_unique<PhoneClient>([this] { return config_->current().dayPort; });
  sup_->setPhoneTokenDrop([phone = phone_.get()] { phone->invalidatePhoneCSRF(); });
  uiReport_ = std::make_unique<UIReport>();
  readers_ = std::make_unique<BackendReaders>(*wsl_, *py_);
  // desk_ does not exist yet. The callback dereferences it when called, so nothing may ask the
  // gate for a session before the Desktop is built below.
  turnGate_ = std::make_unique<AutonomyTurnGate>(*wsl_, *config_, *phone_, [this] { return turnSessionID(*desk_); });
  chat_ = std::make_unique<ChatTurns>(*turnGate_);
  settings_ = std::make_unique<SettingsState>();
  companionStores_ = std::make_unique<CompanionStores>(*wsl_, *config_);
  proactive_ = std::make_unique<ProactiveOutreach>(*phone_);
  lifecycle_ = std::make_unique<Lifecycle>(kInstallStepLimit, envValue(processEnv, "VELKIN_UPDATE_MANIFEST"));
  // Only a loopback address can replace the default (tests bind 127.0.0.1 this way).
  lanBridge_ = std::make_unique<LanMobileBridge>(
      LanBridgeDeps{.defaultBindAddr = lanBindAddress(envValue(processEnv, "VELKIN_LAN_BIND"), "0.0.0.0:0")});
  // Whatever is dereferenced here must already be built. The members behind these references are
  // declared before desk_, so they are destroyed after it.
  desk_ = std::make_unique<Desktop>(DesktopDeps{.sup = *sup_,
                                                .wsl = *wsl_,
                                                .py = *py_,
                                                .readers = *readers_,
                                                .window = *window_.load(),
                                                .quit = quit_,
                                                .config = *config_,
                                                .pairing = *pairing_,
                                                .phone = *phone_,
                                                .uiReport = *uiReport_,
                                                .dayRuntime = *dayRuntime_,
                                                .identity = *identity_,
                                                .chat = *chat_,
                                                .worldPackages = worldPackages_,
                                                .towns = towns_,
                                                .companionStores = *companionStores_,
                                                .features = FeatureObjects::of(*proactive_, roomStage_, *lanBridge_),
                                                .beforeQuit = [this] { captureReunionAnchorBeforeQuit(*desk_); },
                                                .shutdown = [this] { shutdown(); },
                                                .exitProcess = [](int code) { exitNow(code); },
                                                .startRoute = mode_.startRoute,
                                                .appDataDir = appDir,
                                                .settings = *settings_,
                                                .openFolder = [this](const std::string& dir) { (void)opener_->openFolder(dir); },
                                                .openBrowser = [this](const std::string& url) { (void)opener_->openURL(url); },
                                                .hiddenStart = mode_.hidden,
                                                .lifecycle = *lifecycle_,
                                                .executablePath = ownExecutablePath(),
                                                .bootstrapDownloads = bootstrapDownloadInputs(processEnv),
                                                .installPlaces = installPlacesFrom(processEnv),
                                                .pickFolder = pickFolderWithZenity,
                                                .releaseInstanceLock = releaseInstanceLock_,
                                                .markUpdating = [this] {
                                                  // Null until the shell's window loop has reported
                                                  // itself, and for the whole run when there is no
                                                  // display; marking an update then has no effect.
                                                  if (WindowLoop* loop = windowLoop_.load()) loop->setUpdating(true);
                                                }});

  if (!wizard) warmSidecar();

  // Listening comes before the interface because the boot link needs the address that was actually
  // bound.
  auto addr = desk_->Listen(mountRoutes);
  if (!addr.ok()) {
    logf("listen: {}", addr.error());
    return 1;
  }
  // Logs the bare address. The boot link, made next, adds the token and must stay out of the log.
  logf("local server: http://{}/", addr.value());
  const std::string bootURL = "http://" + addr.value() + "/__velkin_boot?t=" + desk_->bootToken();

  if (wizard) {
    logf("standalone wizard mode ({})，不自动启动后台网关", mode_.startRoute);
  } else {
    decideGatewayStart();
  }
  desk_->setAppContext(AppContext{cfg, bootURL});
  // Blocks for the life of the interface; both of its forms have run shutdown() by the time it
  // returns.
  runUI(bootURL);

  // shutdown() has already closed the worker, so this is a repeated call, and Close must keep
  // tolerating that.
  py_->Close();
  if (logOpen) ProcessLog::instance().close();
  return 0;
}

// Runs a Python statement that does nothing, with a limit of 20 seconds, so that the worker's
// start-up cost is paid in the background and not by the first real request. The task works on its
// own copy of the settings, and a failure is only logged.
void App::warmSidecar() {
  const Config cfg = config_->current();
  spawnGuarded("sidecar.warmup", [this, cfg] {
    const auto started = std::chrono::steady_clock::now();
    auto out = py_->Exec("pass", 20s, cfg);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (out.ok()) {
      logf("sidecar: 预热完成，耗时 {}ms", ms.count());
    } else {
      logf("sidecar: 预热失败（{}），将退回一次性调用", out.error());
    }
  });
}

// Starts the gateway only when the settings allow it and the backend is installed; otherwise it
// logs which condition failed. runMain skips this call on the wizard's routes.
void App::decideGatewayStart() {
  const Config cfg = config_->current();
  if (!cfg.autoStartGateway) {
    logLine("auto_start_gateway=false，不自动启动网关");
    return;
  }
  if (installed(*wsl_, cfg)) {
    logLine("rc1 已安装，启动网关");
    sup_->Start();
  } else {
    logLine("rc1 未安装，等待引导");
  }
}

// With a display, the toolkit's loop runs on this (the main) thread and the window loop on a
// thread of its own; shutdown runs there, after the window has gone, never on the toolkit's
// thread. The line on standard output carries a link that works once, within a minute.
void App::runUI(const std::string& bootURL) {
  if (!ui_) return runHeadless(bootURL);
  std::printf("velkin: 窗口已打开；也可在浏览器中打开 %s\n", oneTimeBootLink(*desk_, "").c_str());
  std::fflush(stdout);
  // The shell is made before the controller thread starts, since that thread uses shell_ from its
  // first step.
  shell_ = std::make_unique<UiShell>(*ui_, *desk_, *sup_, quit_, mode_, *notifier_, *opener_, [this] { shutdown(); });
  // The order inside matters: the window loop ends, shutdown runs, and only then is the toolkit's
  // loop told to quit. Without quitLoop the main thread would stay in runLoop. bootURL is captured
  // by copy.
  std::jthread controller([this, bootURL] {
    // Publishes the loop for markUpdating, which reads the atomic from request threads.
    guard("ui", [this, &bootURL] { shell_->run(bootURL, [this](WindowLoop& loop) { windowLoop_.store(&loop); }); });
    quit_.close();
    shutdown();
    ui_->quitLoop();
  });
  // After the loop returns, the jthread's destructor joins the controller, so runUI does not
  // return while shutdown is still running there.
  ui_->runLoop();
}

// Does not call shutdown() itself. Closing the channel wakes runHeadless, and destroying the
// window is meant for the window loop; the thread that was waiting then does the shutdown.
void App::quitFromSignal() {
  quit_.close();
  if (WindowHost* w = window_.load()) w->destroy();
}

// Without a display the desktop serves its page and prints the link to open it; the link goes to
// standard output only, never into the log, since it carries the boot token.
void App::runHeadless(const std::string& bootURL) {
  if (mode_.hidden) logLine("hidden mode: tray only, no window");
  logLine("window: 无图形界面，以无窗口方式运行");
  std::printf("velkin: 在浏览器中打开 %s\n", bootURL.c_str());
  std::fflush(stdout);
  // Keeps the main thread here while the server answers; closing the quit channel is what lets it
  // go on.
  quit_.wait();
  shutdown();
}

// Callable from the controller thread, the headless main thread and the Desktop's shutdown
// callback. call_once makes a second caller wait for the first, so nothing inside may call
// shutdown() again: that would deadlock.
void App::shutdown() {
  std::call_once(shutdownOnce_, [this] {
    // Repeated here because the Desktop's callback can start a shutdown before anything else has
    // closed the channel.
    quit_.close();
    logLine("shutting down");
    if (ui_) ui_->tray().quit();
    if (WindowHost* w = window_.load()) w->destroy();
    // The bridge stays on; its phone server gets at most its stop limit to end.
    if (lanBridge_) lanBridge_->closeForExit();
    // Both are tested because the folder is asked of the Desktop, which is built after the
    // lifecycle.
    if (lifecycle_ && desk_) lifecycle_->stopForExit(desk_->appDataDir());
    // The wizard stops only a gateway it started itself: after a hand-over the installed copy's
    // gateway keeps running.
    if (sup_) isWizardRoute(mode_.startRoute) ? sup_->CloseStartedOnly() : sup_->Close();
    if (py_) py_->Close();
    // The process log is still open here: runMain closes it only after runUI has returned.
    logLine("bye");
  });
}

}  // namespace velkin
