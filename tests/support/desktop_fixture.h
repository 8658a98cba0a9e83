// Desktops for HTTP tests, built as the application builds one (the same subsystems, the routes
// mounted by app/route_mount.h, the reunion capture as the quit hook), with fakes for the
// platform: a scripted WSL host, no gateway supervision and no window unless a test gives one
// (tests/support/recording_supervisor.h records what the routes ask of a supervisor), and the
// desktop's own turn gate unless a test gives its own.
// A test that reads or writes backend files lays a backend out with sim/layout (layOutBackend):
// the settings then point at it and the WSL host is this machine, as in `make run`.
//
//   TestDesktop    no listener: a test calls the subsystems directly (desk().phone(), ...)
//   DesktopServer  the same, serving on loopback in-process
//
// Both take one options record. A feature test is one scenario, one request, one journal check:
//   DaySim day;
//   day.setScenario({{"rules", ...}});
//   DesktopServer s({.dayPort = day.port()});
//   EXPECT_EQ(s.request("POST", "/api/...").status, 200);
//   EXPECT_EQ(day.journal("/api/phone/...").size(), 1u);
#pragma once

#include "common/clock.h"
#include "common/config.h"
#include "common/json.h"
#include "common/quit_channel.h"
#include "conversation/gateway/supervisor.h"
#include "conversation/profile/settings_state.h"
#include "conversation/talk/chat_turns.h"
#include "conversation/talk/turn_gate.h"
#include "features/outreach/proactive_outreach.h"
#include "features/stage/room_stage.h"
#include "features/town/lan_mobile_bridge.h"
#include "lifecycle/bootstrap_step.h"
#include "lifecycle/lifecycle.h"
#include "living/kit/phone_client.h"
#include "living/runtime/day_timings.h"
#include "living/world/world_package.h"
#include "living/world/world_switch.h"
#include "platform/window_host.h"
#include "server/desktop.h"
#include "server/pairing_state.h"
#include "server/ui_report.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velkin {

class DayRuntime;
class BackendReaders;
class CompanionStores;
class ProactiveOutreach;
class FileConfigStore;
class SubjectIdentitySource;
class WslHost;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What a test desktop is built with (every member has a default, so that designated
// initialisers stay warning-free). Add an option here when a test first needs one.
struct DesktopOptions {
  Config cfg{};                  // the settings it starts with
  int dayPort = 0;               // > 0: the day service it talks to (a stand-in's port), over cfg's
  std::string startRoute{};      // "", "setup", "install" or "uninstall"
  WindowHost* window = nullptr;  // NoWindow when null
  std::function<void(RouteTable&)> extraRoutes{};  // a serving desktop's routes of the test's own
  Supervisor* sup = nullptr;     // NullSupervisor when null (a RecordingSupervisor, a real one)
  TurnGate* gate = nullptr;      // the chat routes' gate; the desktop's own gate when null
  bool localWsl = false;         // the WSL host is this machine (LocalWslHost), not the scripted fake
  bool layOutBackend = false;    // sim/layout lays out a backend of the desktop's own; the settings
                                 // (over cfg, but for dayPort) point at it; implies localWsl
  DayTimings dayTimings{};       // the day runtime's waits and limits (tests shorten them)
  std::function<void(const std::string&)> openFolder{};  // the file manager (a recorder); none when empty
  std::function<void(const std::string&)> openBrowser{}; // the default browser (a recorder); none when empty
  bool hiddenStart = false;                               // the launch flag of a hidden start
  std::function<SystemTime()> now{};  // the backend readers' clock (backend_paths.h); the system's when empty
  PairingState::Now pairingClock{};  // the pairing state's time source; the steady clock when empty
  // Programs run in the distribution get these variables (HOME, PATH, ...) through
  // tests/support/env_wsl_host.h; implies localWsl.
  std::map<std::string, std::string> childEnv{};
  std::string executablePath{};  // the program's own path as the desktop knows it ("": unknown)
  std::map<std::string, std::string> bootstrapDownloads{};  // the install steps' download inputs
  std::chrono::milliseconds installStepLimit = kInstallStepLimit;  // one bootstrap step's limit
  OutreachClock outreachClock{};  // the proactive status's clock and minute of the day; the system's when empty
  InstallPlaces installPlaces{};            // where an install goes (none: nothing can be named)
  FolderPicker pickFolder{};                // the folder picker (a fake); none: always cancelled
  std::function<void()> releaseInstanceLock{};  // the launch route's lock release (a recorder)
  std::string updateManifest{};                 // VELKIN_UPDATE_MANIFEST as read at start
  std::uint64_t restoreCeiling = kRestoreCeilingBytes;  // the most a backup restore may write
  std::function<void()> markUpdating{};         // the window loop's updating flag (a recorder)
  // The LAN bridge's set-up: it binds loopback only unless a test says otherwise (its token draw,
  // clock and interface listing may be fakes).
  LanBridgeDeps lanBridge{.defaultBindAddr = "127.0.0.1:0"};
};

class TestDesktop {
 public:
  explicit TestDesktop(const DesktopOptions& options = {});
  virtual ~TestDesktop();
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  Desktop& desk() { return *desk_; }
  LanMobileBridge& lanBridge() { return *lanBridge_; }
  Lifecycle& lifecycle() { return lifecycle_; }
  const std::string& appDir() const { return appDir_.path(); }
  // What sim/layout printed (paths and ports) with layOutBackend; null otherwise.
  const Json& backend() const { return backend_; }
  // Changes the day port of the settings the desktop holds now.
  void setDayPort(int port);

  int shutdownCalls() const { return shutdownCalls_.load(); }
  int exitCalls() const { return exitCalls_.load(); }
  // After /api/quit: waits until the quit sequence has asked to end the process (its background
  // tasks hold the desktop until then).
  bool waitForExitCall(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  TempDir appDir_;
  std::unique_ptr<TempDir> backendDir_;
  Json backend_;
  std::unique_ptr<WslHost> wsl_;
  std::unique_ptr<FileConfigStore> config_;
  std::unique_ptr<SubjectIdentitySource> identity_;
  std::unique_ptr<DayRuntime> dayRuntime_;
  std::unique_ptr<PyWorker> py_;
  NullSupervisor sup_;
  NoWindow noWindow_;
  QuitChannel quit_;
  PairingState pairing_;
  std::unique_ptr<PhoneClient> phone_;
  UIReport uiReport_;
  SettingsState settings_;
  std::unique_ptr<BackendReaders> readers_;  // after the phone client its tasks use
  std::unique_ptr<TurnGate> ownGate_;  // after the phone client it uses
  std::unique_ptr<ChatTurns> chat_;  // after what its background tasks use
  WorldPackageCache worldPackages_;
  TownSwitching towns_;
  RoomStage roomStage_;
  std::unique_ptr<CompanionStores> companionStores_;
  std::unique_ptr<ProactiveOutreach> proactive_;  // after the phone client its tasks use
  std::atomic<int> shutdownCalls_{0};
  std::atomic<int> exitCalls_{0};
  Lifecycle lifecycle_;            // after what its tasks use
  std::unique_ptr<LanMobileBridge> lanBridge_;  // closed and joined before the desktop goes
  std::unique_ptr<Desktop> desk_;  // last: it goes first
};

class DesktopServer : public TestDesktop {
 public:
  explicit DesktopServer(const DesktopOptions& options = {});
  ~DesktopServer() override;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  std::string sessionCookie() { return "velkin_session=" + desk().sessionToken(); }
  // A request with the session cookie and, for methods other than GET and HEAD, the CSRF header.
  RawResponse request(const std::string& method, const std::string& target, HeaderList headers = {},
                      const std::string& body = "");
  // A request with a JSON body (Content-Type application/json): its status and JSON reply, or
  // the reply's raw text as a JSON string when it is no JSON.
  std::pair<int, Json> requestJSON(const std::string& method, const std::string& target, const std::string& body = "");
  // Exactly the given headers (Host added when absent).
  RawResponse bare(const std::string& method, const std::string& target, HeaderList headers = {},
                   const std::string& body = "");
  // How long request and bare wait for a reply: 60 s unless set, a guard against a hang only. A
  // shorter wait gave up on a busy machine before the desktop's own limits (8 s for a write) had
  // run, and the request it gave up on could still land after the test's next read.
  void setReplyTimeout(std::chrono::milliseconds limit) { replyTimeout_ = limit; }

 private:
  int port_ = 0;
  std::chrono::milliseconds replyTimeout_{60000};
};

}  // namespace velkin
