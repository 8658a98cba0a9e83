// The gateway supervisor against the stand-in gateway of a laid-out backend: launch, readiness,
// restarts with their delays, failures with their reasons, stray gateways, stops that land at any
// moment, log rotation while the gateway writes, the status document and reconfiguration.
#include "conversation/gateway/gateway_processes.h"
#include "conversation/gateway/gateway_supervisor.h"
#include "conversation/gateway/log_rotation.h"
#include "common/files.h"
#include "common/loopback_http.h"
#include "platform/wsl_host.h"
#include "platform/wsl_share.h"
#include "common/port_probe.h"
#include "living/runtime/day_commands.h"
#include "living/runtime/day_runtime.h"
#include "support/fixed_subject.h"
#include "support/fake_wsl_host.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 60s;  // python starts slowly on a loaded machine with sanitizers

// Tries the condition before looking at the clock, so one that already holds succeeds whatever the
// limit. The limit is checked between tries, so a slow condition can overrun it.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = kPatience) {
  const auto until = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Counts matches that do not overlap, so "aa" occurs twice in "aaaa". The searched text must not
// be empty, because the search would then never move on.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The day runtime's waits for a port that a fake host never closes, shortened.
DayTimings quickDayTimings() {
  DayTimings t;
  t.stopWaitRounds = 1;
  t.stopWaitPause = 10ms;
  return t;
}

// Short delays keep the tests quick. A launch that fails doubles the delay before it is used, so
// the first wait is 200ms and not 100ms.
GatewayTimings fastTimings() {
  GatewayTimings t;
  t.restartDelay = 100ms;
  t.doublingLimit = 1s;
  t.readyProbeInterval = 50ms;
  return t;
}

class SupervisorTest : public ::testing::Test {
 protected:
  SupervisorTest() : layout(layOutBackend(dir.path())), gatewayState(layout["gateway_state"]) {
    cfg.distro = layout["distro"];
    cfg.root = layout["root"];
    cfg.profile = layout["profile"];
    cfg.port = layout["port"];
    // No day root: each launch would start the day service first (python, which took 39 s to
    // initialise and 56 s to start on a loaded machine); these tests are about the gateway alone.
    // The settings' own default names the real home's day root, so it is cleared, not left unset.
    cfg.dayRoot.clear();
    cfg.dayPort = layout["day_port"];
    cfg.editorPort = layout["editor_port"];
    logDir = std::string(layout["appdata"]) + "/velkin";
  }
  ~SupervisorTest() override {
    // The supervisor has to go first, as its gateway is expected to run until then. The check
    // below applies to each test of this fixture, so a process left behind fails the test that
    // caused it.
    sup.reset();
    EXPECT_TRUE(gateways().empty()) << "a gateway outlived its supervisor";
  }

  // Only builds the supervisor. Nothing is launched until the test calls Start, which leaves time
  // to set the launches first.
  GatewaySupervisor& make(GatewayTimings t = fastTimings()) {
    sup = std::make_unique<GatewaySupervisor>(host, day, cfg, logDir, t);
    return *sup;
  }
  void launches(const Json& list) { gatewayState.setScenario({{"launches", list}}); }
  // The gateway's row comes first. Each call takes a new snapshot, so values that must belong
  // together have to be read from one returned row.
  SvcStatus row() const { return sup->Snapshot().services.at(0); }
  bool statusIs(const std::string& status) const { return row().status == status; }
  std::string desktopLog() const { return readFile(logDir + "/desktop.log").bytes; }
  std::string gatewayLog() const { return readFile(logDir + "/gateway.log").bytes; }
  // Searches the running processes for a command text built from this backend's root, which
  // narrows the search to its own gateways.
  std::vector<pid_t> gateways() const { return processesWithCommandLine(gatewayCommandText(cfg.root)); }

  TempDir dir;
  Json layout;
  SimState gatewayState;
  Config cfg;
  std::string logDir;
  // The host and the day runtime are handed to the supervisor, so they are declared before it and
  // outlive it.
  LocalWslHost host;
  FixedSubject unnamed;
  DayRuntime day{host, unnamed};
  std::unique_ptr<GatewaySupervisor> sup;
};

TEST_F(SupervisorTest, FailedLaunchesBackOffUntilTheGatewayServes) {
  // Two launches fail before they are ready, and the third serves for 1300ms and then exits. The
  // fourth finds the list empty and stays up, which makes three restarts and four launches.
  launches(Json::array({{{"kind", "exit_before_ready"}, {"code", 3}},
                        {{"kind", "exit_before_ready"}, {"code", 3}},
                        {{"kind", "exit_after_ready"}, {"after_ms", 1300}}}));
  GatewaySupervisor& s = make();
  s.Start();
  // Status and count from one snapshot: read apart, the third launch's exit could fall between.
  ASSERT_TRUE(waitUntil([&] {
    const SvcStatus now = row();
    return now.status == "ready" && now.restarts == 3;
  })) << desktopLog();

  const SvcStatus gateway = row();
  // The third launch exited after it had been ready, and that exit did not replace the reason left
  // by the second.
  EXPECT_EQ(gateway.lastError, "EXITED_BEFORE_READY") << "the reason outlives readiness";
  const std::string log = desktopLog();
  // The waits follow the launches: 100ms doubles to 200ms after the first failure and to 400ms
  // after the second. The third run lasted long enough to put the delay back to 100ms. The
  // positions in the log prove the order.
  const auto first = log.find("[sup] gateway exited; restarting in 200ms");
  const auto second = log.find("[sup] gateway exited; restarting in 400ms");
  const auto reset = log.find("[sup] gateway exited; restarting in 100ms");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_LT(first, second) << log;
  EXPECT_LT(second, reset) << "a run of a second or more starts the delays again\n" << log;
  // The pattern includes the newlines on both sides, so the whole line has to match and not just a
  // part of it.
  EXPECT_TRUE(RE2::PartialMatch(log, R"(\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[sup\] gateway ready \(wrapper pid \d+, port )" +
                                         std::to_string(cfg.port) + R"(\)\n)"))
      << log;
  EXPECT_EQ(count(gatewayLog(), "\n=== gateway start "), 4u) << "one banner per launch";
  EXPECT_NE(gatewayLog().find("gateway exiting before it listens"), std::string::npos) << "the gateway's own output";

  // pid is the wrapper bash running the launch script, which is the owner's alone.
  const std::string cmdline = readFile("/proc/" + std::to_string(gateway.pid) + "/cmdline").bytes;
  // The kernel ends each argument in this file with a NUL byte. The length 5 is given because a
  // string built from the bare literal would stop at the first NUL.
  EXPECT_EQ(cmdline, std::string("bash\0", 5) + logDir + "/gateway.sh" + std::string(1, '\0'));
  struct stat st{};
  ASSERT_EQ(::stat((logDir + "/gateway.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The wrapper's command line names just the script, so it is not counted as a gateway.
  EXPECT_EQ(gateways().size(), 1u);

  s.Stop();
  EXPECT_EQ(row().status, "stopped");
  EXPECT_TRUE(s.Snapshot().stopping);
  // No waiting here: Stop must not return before the gateway process is gone.
  EXPECT_TRUE(gateways().empty());
  EXPECT_NE(desktopLog().find("[sup] supervisor stopped"), std::string::npos);
}

TEST_F(SupervisorTest, AGatewayThatNeverListensIsKilledAtTheDeadline) {
  launches(Json::array({{{"kind", "never_listen"}}}));
  GatewayTimings t = fastTimings();
  t.readyDeadline = 6s;  // the next launch, a normal one, must listen within it too
  GatewaySupervisor& s = make(t);
  s.Start();
  // The silent gateway never opens its port, so its heartbeat file is the way to learn its pid. A
  // file that does not parse gives pid 0, which the assertion below rejects.
  const std::string heartbeat = cfg.profile + "/state/gateway.heartbeat";
  ASSERT_TRUE(waitUntil([&] { return readFile(heartbeat).ok(); })) << desktopLog();
  const pid_t silent = parseJson(readFile(heartbeat).bytes).valueOr(Json::object()).value("pid", 0);
  ASSERT_GT(silent, 0);
  ASSERT_TRUE(waitUntil([&] { return statusIs("ready"); })) << desktopLog();
  EXPECT_EQ(row().lastError, "PORT_TIMEOUT");
  // At least one, because on a slow machine a later launch might miss the deadline too.
  EXPECT_GE(row().restarts, 1);
  // Holds whether the process entry has vanished or the pid has since gone to another program: in
  // neither case does the command line name the gateway.
  EXPECT_EQ(readFile("/proc/" + std::to_string(silent) + "/cmdline").bytes.find("gateway"), std::string::npos)
      << "the silent gateway was ended";
  EXPECT_EQ(gateways().size(), 1u);
}

TEST_F(SupervisorTest, RestartWhileStartingLeavesNoFailureBehind) {
  // The 30 second delay keeps the gateway in "starting" long enough for Restart to land there. The
  // relaunch finds the list used up and starts normally.
  launches(Json::array({{{"kind", "slow_start"}, {"delay_ms", 30000}}}));
  GatewaySupervisor& s = make();
  s.Start();
  ASSERT_TRUE(waitUntil([&] { return statusIs("starting"); }));
  const int firstPid = row().pid;
  s.Restart();
  ASSERT_TRUE(waitUntil([&] { return statusIs("ready"); })) << desktopLog();
  EXPECT_NE(row().pid, firstPid);
  EXPECT_EQ(row().lastError, "") << "the killed process belonged to a superseded generation";
  // A restart that was asked for is not counted; the count is for exits the supervisor had to
  // recover from.
  EXPECT_EQ(row().restarts, 0);
  EXPECT_EQ(gateways().size(), 1u);
}

TEST_F(SupervisorTest, StartTwiceRunsOneLoopAndStartAfterStopDoesNothing) {
  GatewaySupervisor& s = make();
  s.Start();
  s.Start();
  ASSERT_TRUE(waitUntil([&] { return statusIs("ready"); })) << desktopLog();
  EXPECT_TRUE(s.gatewayLogHeldOpen());
  s.Stop();
  // The log counts as held open just while a gateway runs, which is what the rotation test relies
  // on when it picks how to rotate.
  EXPECT_FALSE(s.gatewayLogHeldOpen());
  s.Start();
  // Something that must not happen cannot be waited for, so the test gives an unwanted launch half
  // a second to show itself.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(row().status, "stopped");
  // One banner covers both claims: the second Start added no launch, and neither did the one after
  // Stop.
  EXPECT_EQ(count(gatewayLog(), "=== gateway start "), 1u);
  EXPECT_TRUE(gateways().empty());
}

// The restart delay outlasts any test run, so a stop that returns at all ended the delay.
TEST_F(SupervisorTest, AStopDuringTheRestartDelayEndsItAtOnce) {
  launches(Json::array({{{"kind", "exit_before_ready"}}}));
  GatewayTimings t = fastTimings();
  t.restartDelay = std::chrono::hours(1);
  t.doublingLimit = std::chrono::hours(4);
  GatewaySupervisor& s = make(t);
  s.Start();
  // The delay is doubled before its first use, so an hour becomes two. Once this line is logged,
  // the loop is about to wait or already waiting.
  ASSERT_TRUE(waitUntil([&] { return desktopLog().find("restarting in 2h0m0s") != std::string::npos; }));
  s.Stop();
  sup.reset();  // joins the loop
  // Ending the delay early must not be taken as its having run out, which would have launched a
  // second gateway.
  EXPECT_EQ(count(gatewayLog(), "=== gateway start "), 1u);
}

TEST_F(SupervisorTest, NothingStartsOnceClosed) {
  GatewaySupervisor& s = make();
  s.Start();
  ASSERT_TRUE(waitUntil([&] { return statusIs("ready"); })) << desktopLog();
  // Close is final: each of the four calls below could otherwise bring a gateway up. The pause
  // after them also gives the deferred restart time to act.
  s.Close();
  s.Restart();
  s.Reconfigure(cfg);
  s.RestartLater();
  s.Start();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(row().status, "stopped");
  EXPECT_TRUE(gateways().empty());
  EXPECT_EQ(count(gatewayLog(), "=== gateway start "), 1u);
}

TEST_F(SupervisorTest, StartEndsAStrayGatewayOfThisBackend) {
  // A gateway left behind by an earlier desktop: the launch command, run by hand.
  const std::string python = std::string(layout["root"]) + "/vendor/ridiri/.venv/bin/python";
  // Uses the same program and arguments as the supervisor's own launch, so the search for
  // leftovers recognises it. The test is its parent and has to collect it when it ends.
  const pid_t stray = spawnInOwnGroup({python, gatewayExecutable(cfg.root), "gateway", "run", "--home", cfg.profile});
  // Waits until the stray holds the port, since that is what would keep the new gateway from
  // listening.
  ASSERT_TRUE(waitUntil([&] { return portOpenTimeout(cfg.port, 240ms); }));

  GatewaySupervisor& s = make();
  s.Start();
  // Without blocking, waitpid returns the pid only once the process has ended, and it also clears
  // the zombie entry that would otherwise remain.
  EXPECT_TRUE(waitUntil([&] { return ::waitpid(stray, nullptr, WNOHANG) == stray; }, 30s)) << "the stray was ended";
  EXPECT_NE(desktopLog().find("[sup] start: found 1 residual process(es), cleaning"), std::string::npos)
      << desktopLog();
  ASSERT_TRUE(waitUntil([&] { return statusIs("ready"); })) << desktopLog();
  // A single launch was enough, so the port was already free when the new gateway tried to listen
  // on it.
  EXPECT_EQ(count(gatewayLog(), "=== gateway start "), 1u);
}

TEST_F(SupervisorTest, RotationWhileTheGatewayWritesKeepsItsNewLines) {
  GatewaySupervisor& s = make();
  s.Start();
  ASSERT_TRUE(waitUntil([&] { return statusIs("ready"); })) << desktopLog();
  const std::string gatewayLogPath = logDir + "/gateway.log";
  // Together with what the gateway has already written, this brings the log to the size at which
  // it is rotated.
  ASSERT_TRUE(appendFile(gatewayLogPath, std::string(kLogRotateBytes, 'x')).ok());

  // The callback tells the rotation which log still has a writer. Such a file cannot just be
  // renamed: the gateway's open descriptor would follow it, and new lines would end up in the
  // rotated copy.
  RotateAllLogs(logDir, [&](const std::string& p) { return p == gatewayLogPath && s.gatewayLogHeldOpen(); });
  EXPECT_GE(readFile(gatewayLogPath + ".1").bytes.size(), static_cast<std::size_t>(kLogRotateBytes));
  EXPECT_TRUE(gatewayLog().empty());

  LoopbackRequest req;
  req.url = "http://127.0.0.1:" + std::to_string(cfg.port) + "/v1/models";
  req.timeout = 5s;
  // The request needs no key, since a refused one also makes the gateway write a line to its log.
  EXPECT_EQ(loopbackExchange(req).status, 401) << "no key";
  ASSERT_TRUE(waitUntil([&] { return gatewayLog().find("GET /v1/models") != std::string::npos; }, 10s));
  // A writer that kept its old offset would leave the file at least as long as before the
  // rotation, with a gap of zero bytes in front of the new line.
  EXPECT_LT(gatewayLog().size(), 4096u) << "written at the new end, not after a hole";
}

TEST_F(SupervisorTest, LaunchFailuresGiveTheirReasons) {
  const struct {
    // Opening a directory for writing fails for any user, root included, so this works where file
    // permissions would not.
    const char* blocked;  // a folder where this file should be
    const char* reason;
  } cases[] = {{"gateway.log", "LOG_OPEN_FAILED"}, {"gateway.sh", "SCRIPT_WRITE_FAILED"}};
  for (const auto& c : cases) {
    TempDir logs;
    ASSERT_TRUE(makeDirs(logs.path() + "/" + c.blocked).ok());
    // Each case has a supervisor and a log folder of its own. The supervisor is declared after the
    // folder and therefore ends before the folder is removed.
    GatewaySupervisor s(host, day, cfg, logs.path(), fastTimings());
    s.Start();
    EXPECT_TRUE(waitUntil([&] { return s.Snapshot().services[0].lastError == c.reason; })) << c.reason;
    EXPECT_EQ(s.Snapshot().services[0].status, "failed");
    // A second restart shows that the loop goes on after a failure to launch and does not give up.
    EXPECT_TRUE(waitUntil([&] { return s.Snapshot().services[0].restarts >= 2; })) << "and tries again";
  }
}

TEST(SupervisorCleanUp, SkippedWithALogLineForARelativeProfile) {
  TempDir logs;
  FakeWslHost fake;
  FixedSubject unnamed;
  DayRuntime day(fake, unnamed, quickDayTimings());
  Config cfg;
  cfg.root = "/opt/velkin";
  // The root is absolute and just the profile is relative, which is enough to skip the clean-up. A
  // process pattern made from such a short name could match programs that have nothing to do with
  // this backend.
  cfg.profile = "profile";
  {
    GatewaySupervisor s(fake, day, cfg, logs.path(), fastTimings());
    s.Start();
    ASSERT_TRUE(waitUntil([&] { return s.Snapshot().services[0].restarts >= 1; }, 10s));
    const SvcStatus row = s.Snapshot().services[0];
    EXPECT_EQ(row.status, "failed");
    // No distribution was set up on the fake host, so each launch is turned down with this reason.
    EXPECT_EQ(row.lastError, "START_FAILED: " + std::string(kNoSuchDistribution));
    s.Stop();
  }
  // The supervisor is already destroyed at this point, so the commands of its start, its stop and
  // its destruction are all in the list.
  for (const WslCommand& run : fake.runs()) {
    if (run.input == dayStopCommand(cfg)) continue;  // the day service's stop: no pattern of root or profile
    EXPECT_EQ(run.input.find("pkill"), std::string::npos) << run.input;
    EXPECT_EQ(run.input.find("pgrep"), std::string::npos) << run.input;
  }
  const std::string log = readFile(logs.path() + "/desktop.log").bytes;
  EXPECT_NE(log.find("[sup] start: residual check skipped: root and profile must be absolute paths"), std::string::npos);
  EXPECT_NE(log.find("[sup] clean: skipped: root and profile must be absolute paths"), std::string::npos);
  // Skipping the clean-up does not hold back the launch itself.
  EXPECT_FALSE(fake.launches().empty());
}

TEST(SupervisorSnapshot, RowsOfASupervisorThatNeverLaunched) {
  TempDir root;
  DaySim day;
  FakeWslHost fake;
  FixedSubject unnamed;
  DayRuntime runtime(fake, unnamed, quickDayTimings());
  // A day row appears just when the script, the day root and a usable port are all there; if one
  // is lacking, the row is left out rather than shown as stopped. A closed port keeps the row and
  // gives "stopped".
  const struct {
    const char* name;
    bool script;    // the day-service script exists under root
    int dayPort;    // 0: the day service's own port
    std::string dayRoot;
    std::vector<std::string> rows;  // the day row's status after the gateway's
  } cases[] = {
      {"deployed and answering", true, 0, "/day", {"ready"}},
      {"deployed, port closed", true, 1, "/day", {"stopped"}},
      {"no script", false, 0, "/day", {}},
      {"no day root", true, 0, "", {}},
      {"no day port", true, -1, "/day", {}},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.distro = "Ubuntu";
    // The fake host is shared by the cases and keeps the files added to it, so the case without a
    // script needs a root of its own.
    cfg.root = "/srv/velkin-" + std::string(c.script ? "with" : "without");
    if (c.script) fake.addFile("Ubuntu", cfg.root + "/scripts/velkin_day.py");
    cfg.dayRoot = c.dayRoot;
    // Zero stands for the running day service's port, 1 is a port where nothing answers, and -1 is
    // passed on as it is to mean no port.
    cfg.dayPort = c.dayPort == 0 ? day.port() : c.dayPort;
    GatewaySupervisor s(fake, runtime, cfg, root.path());
    const SupSnapshot snap = s.Snapshot();
    EXPECT_FALSE(snap.stopping);
    EXPECT_EQ(snap.config, cfg);
    ASSERT_EQ(snap.services.size(), 1 + c.rows.size()) << c.name;
    const SvcStatus& g = snap.services[0];
    // Compared as text, which fixes the names and the order of the members as well as their
    // values.
    EXPECT_EQ(dumpJson(recordJson(g)),
              R"({"name":"gateway","status":"stopped","pid":0,"uptime_s":0,"restarts":0,"last_error":""})");
    if (!c.rows.empty()) {
      // The day row's pid, uptime and restart count are zero even when the service is ready.
      EXPECT_EQ(dumpJson(recordJson(snap.services[1])),
                R"({"name":"day","status":")" + c.rows[0] + R"(","pid":0,"uptime_s":0,"restarts":0,"last_error":""})")
          << c.name;
    }
    // The time carries its zone, either Z or an offset such as +08:00.
    EXPECT_TRUE(RE2::FullMatch(snap.at, R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")) << snap.at;
  }
}

TEST(SupervisorReconfigure, KeepsTheDayServiceOnlyWhileItsSettingsStayAndItAnswers) {
  TempDir logs;
  DaySim day;
  FakeWslHost fake;  // launches fail at once: only the stops and the token matter here
  FixedSubject unnamed;
  DayRuntime runtime(fake, unnamed, quickDayTimings());
  // The distribution is left at its default, so the case with another spelling also shows that
  // letter case is ignored when names are compared.
  Config base;
  base.root = "/srv/velkin";
  base.profile = "/srv/profile";
  base.dayRoot = "/srv/day";
  // The day service answers at this port, so in the cases below the settings alone decide whether
  // it is kept.
  base.dayPort = day.port();
  const struct {
    const char* name;
    std::function<void(Config&)> change;
    int drops;  // phone CSRF tokens dropped
  } cases[] = {
      {"new gateway port", [](Config& c) { c.port = 9001; }, 0},
      {"new profile", [](Config& c) { c.profile = "/srv/other"; }, 0},
      {"new editor port and switches", [](Config& c) { c.editorPort = 1; c.closeToTray = false; }, 0},
      {"distro in another letter case", [](Config& c) { c.distro = "UBUNTU"; }, 0},
      {"new day port", [](Config& c) { c.dayPort = 1; }, 1},
      {"new day root", [](Config& c) { c.dayRoot = "/srv/day2"; }, 1},
      {"new root", [](Config& c) { c.root = "/srv/v2"; }, 1},
  };
  for (const auto& c : cases) {
    int drops = 0;
    GatewaySupervisor s(fake, runtime, base, logs.path(), fastTimings());
    // Counts the drops through a reference. The counter is declared before the supervisor and
    // therefore outlives it.
    s.setPhoneTokenDrop([&] { ++drops; });
    Config next = base;
    c.change(next);
    s.Reconfigure(next);
    EXPECT_EQ(drops, c.drops) << c.name;
    // The new settings take effect in each case, whether or not the day service was kept.
    EXPECT_EQ(s.Snapshot().config, next) << c.name;
    s.Restart();
    // Each case starts from its own count, so Restart has to add exactly one, even right after a
    // Reconfigure that already dropped the token.
    EXPECT_EQ(drops, c.drops + 1) << "Restart always drops it: " << c.name;
  }

  day.stop();  // same settings, but the day service no longer answers
  int drops = 0;
  GatewaySupervisor s(fake, runtime, base, logs.path(), fastTimings());
  s.setPhoneTokenDrop([&] { ++drops; });
  // The settings are identical to the current ones, so the single drop can only come from the day
  // service having gone silent.
  s.Reconfigure(base);
  EXPECT_EQ(drops, 1);
}

}  // namespace
}  // namespace velkin
