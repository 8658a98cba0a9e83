/*
 * Builds a complete desktop from one options record and, for DesktopServer, serves it on a port
 * that requests are then sent to. The constructor first settles the configuration and the WSL
 * host, then the subsystems that refer to them, and last the Desktop that ties them together.
 * Requests pass from requestJSON through request, which adds the session, to bare, which does the
 * exchange. Teardown runs the other way: serving stops, background work is joined, and only then
 * do the objects it uses go away.
 */
#include "support/desktop_fixture.h"

#include "app/config_store.h"
#include "app/route_mount.h"
#include "common/files.h"
#include "common/record_decode.h"
#include "conversation/identity/identity_subject.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/talk/day_service_turn_gate.h"
#include "conversation/talk/talk_routes.h"
#include "living/runtime/day_runtime.h"
#include "living/runtime/reunion_anchor.h"
#include "living/stores/companion_stores.h"
#include "platform/py_worker.h"
#include "platform/wsl_host.h"
#include "support/env_wsl_host.h"
#include "support/fake_wsl_host.h"
#include "support/sim_fixture.h"

#include <stdexcept>
#include <thread>

namespace velkin {

namespace {

// The options' settings, or those sim/layout wrote for the laid-out backend; then the day port.
Config startingConfig(const DesktopOptions& options, const Json& backend) {
  // Later sources win: the options' settings, then the laid-out backend's file decoded over them,
  // then a positive dayPort. With dayPort 0 the port from the earlier sources stays.
  Config cfg = options.cfg;
  if (!backend.is_null()) {
    const std::string path = backend["config"].get<std::string>();
    if (!decodeRecord(readFile(path).bytes, cfg).ok()) throw std::runtime_error("unreadable " + path);
  }
  if (options.dayPort > 0) cfg.dayPort = options.dayPort;
  return cfg;
}

// The order decides when several options are set: child variables need the host that passes them
// on, so they win over a plain local host. The scripted fake is left for tests that ask for
// neither.
std::unique_ptr<WslHost> wslHostFor(const DesktopOptions& options) {
  if (!options.childEnv.empty()) return std::make_unique<EnvWslHost>(options.childEnv);
  if (options.localWsl || options.layOutBackend) return std::make_unique<LocalWslHost>();
  return std::make_unique<FakeWslHost>();
}

}  // namespace

// Members are initialised in the order the header declares them, whatever the order here, and
// several take references to earlier ones, so moving a declaration can hand out an object that
// isn't built yet. The lambdas that use desk_ are only stored at this point: it is null until the
// body sets it, so none of them may be called during construction. The phone client asks for the
// port through a lambda too, which lets a later setDayPort reach it.
TestDesktop::TestDesktop(const DesktopOptions& options)
    : backendDir_(options.layOutBackend ? std::make_unique<TempDir>() : nullptr),
      backend_(backendDir_ ? layOutBackend(backendDir_->path()) : Json()),
      wsl_(wslHostFor(options)),
      config_(std::make_unique<FileConfigStore>(appDir_.path(), startingConfig(options, backend_))),
      identity_(std::make_unique<IdentityFileSubject>(*wsl_, *config_)),
      dayRuntime_(std::make_unique<DayRuntime>(*wsl_, *identity_, options.dayTimings)),
      py_(std::make_unique<PyWorker>(*wsl_)),
      pairing_(options.pairingClock ? options.pairingClock : PairingState::Now(PairingState::Clock::now)),
      phone_(std::make_unique<PhoneClient>([this] { return config_->current().dayPort; })),
      readers_(std::make_unique<BackendReaders>(*wsl_, *py_, options.now)),
      ownGate_(std::make_unique<AutonomyTurnGate>(*wsl_, *config_, *phone_, [this] { return turnSessionID(*desk_); })),
      chat_(std::make_unique<ChatTurns>(options.gate ? *options.gate : *ownGate_)),
      companionStores_(std::make_unique<CompanionStores>(*wsl_, *config_)),
      proactive_(std::make_unique<ProactiveOutreach>(*phone_, options.outreachClock)),
      lifecycle_(options.installStepLimit, options.updateManifest, options.restoreCeiling) {
  // A window given by the test is used by reference and not owned, so it has to outlive this
  // desktop.
  WindowHost& window = options.window ? *options.window : static_cast<WindowHost&>(noWindow_);
  // Must exist before the Desktop, whose feature objects are made from a reference to it.
  lanBridge_ = std::make_unique<LanMobileBridge>(options.lanBridge);
  desk_ = std::make_unique<Desktop>(DesktopDeps{.sup = options.sup ? *options.sup : sup_,
                                                .wsl = *wsl_,
                                                .py = *py_,
                                                .readers = *readers_,
                                                .window = window,
                                                .quit = quit_,
                                                .config = *config_,
                                                .pairing = pairing_,
                                                .phone = *phone_,
                                                .uiReport = uiReport_,
                                                .dayRuntime = *dayRuntime_,
                                                .identity = *identity_,
                                                .chat = *chat_,
                                                .worldPackages = worldPackages_,
                                                .towns = towns_,
                                                .companionStores = *companionStores_,
                                                .features = FeatureObjects::of(*proactive_, roomStage_, *lanBridge_),
                                                .beforeQuit = [this] { captureReunionAnchorBeforeQuit(*desk_); },
                                                .shutdown =
                                                    [this] {
                                                      // The test process must survive a quit, so both ends
                                                      // of the sequence are counted instead of carried
                                                      // out. Closing the quit channel still tells those
                                                      // waiting on it that the desktop is going.
                                                      ++shutdownCalls_;
                                                      quit_.close();
                                                    },
                                                .exitProcess = [this](int) { ++exitCalls_; },
                                                .startRoute = options.startRoute,
                                                .appDataDir = appDir_.path(),
                                                .settings = settings_,
                                                .openFolder = options.openFolder,
                                                .openBrowser = options.openBrowser,
                                                .hiddenStart = options.hiddenStart,
                                                .lifecycle = lifecycle_,
                                                .executablePath = options.executablePath,
                                                .bootstrapDownloads = options.bootstrapDownloads,
                                                .installPlaces = options.installPlaces,
                                                .pickFolder = options.pickFolder,
                                                .releaseInstanceLock = options.releaseInstanceLock,
                                                .markUpdating = options.markUpdating});
}

// This body runs while every member is still alive. Afterwards members are destroyed in reverse
// order of declaration, desk_ first, so work that still uses the Desktop has to be finished here.
TestDesktop::~TestDesktop() {
  // The phone server's workers use the Desktop.
  lanBridge_->closeAndJoin();
  // The outreach's late tasks (a talk presence's status evaluation) use the Desktop.
  proactive_->finishTasks();
}

// Copies the current settings and swaps in the changed copy, so the other values stay. The phone
// client picks up the new port because it reads the settings through its lambda and not once at
// construction.
void TestDesktop::setDayPort(int port) {
  Config cfg = config_->current();
  cfg.dayPort = port;
  config_->replace(cfg);
}

// Polls every 20 ms against a steady clock, so a change of the system time can't stretch or
// shorten the wait. The count is tested before the deadline, so a call already made gives true
// even with a limit of zero.
bool TestDesktop::waitForExitCall(std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (exitCalls_.load() == 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

DesktopServer::DesktopServer(const DesktopOptions& options) : TestDesktop(options) {
  // The application's routes are mounted first and the test's own are added to the same table.
  auto addr = desk().Listen([&options](RouteTable& table) {
    mountRoutes(table);
    if (options.extraRoutes) options.extraRoutes(table);
  });
  // Throwing here skips ~DesktopServer, as the object isn't complete, but ~TestDesktop still runs
  // and cleans up the finished base.
  if (!addr.ok()) throw std::runtime_error("listen: " + addr.error());
  port_ = std::stoi(addr.value().substr(addr.value().rfind(':') + 1));
}

// Runs before ~TestDesktop, so no request is being served while the base joins its tasks and
// destroys the Desktop.
DesktopServer::~DesktopServer() { desk().stopServing(); }

RawResponse DesktopServer::request(const std::string& method, const std::string& target, HeaderList headers,
                                   const std::string& body) {
  // The list is a copy, so the caller's own stays unchanged. The cookie is appended without
  // looking for one already there; a test of a missing or wrong session should call bare instead.
  headers.emplace_back("Cookie", sessionCookie());
  if (method != "GET" && method != "HEAD") headers.emplace_back("X-Velkin-CSRF", desk().csrfToken());
  return bare(method, target, std::move(headers), body);
}

std::pair<int, Json> DesktopServer::requestJSON(const std::string& method, const std::string& target,
                                               const std::string& body) {
  const RawResponse r = request(method, target, {{"Content-Type", "application/json"}}, body);
  Result<Json> doc = parseJson(r.body);
  // Text that doesn't parse comes back as a JSON string, so a test can print or compare an
  // unexpected reply without handling an error.
  return {r.status, doc.ok() ? std::move(doc).value() : Json(r.body)};
}

RawResponse DesktopServer::bare(const std::string& method, const std::string& target, HeaderList headers,
                                const std::string& body) {
  // A reply to HEAD has no body even if its headers state a length, so the exchange is told not to
  // wait for one.
  return rawExchange(port_, buildRequest(method, target, port_, headers, body), method == "HEAD",
                     static_cast<int>(replyTimeout_.count()));
}

}  // namespace velkin
