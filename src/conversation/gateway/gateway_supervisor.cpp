/*
 * Keeps one gateway running: Start spawns watch, which calls runOnce for each launch, and runOnce
 * polls the port and hands over to waitWhileReady once it answers. A stop raises gen_, claims the
 * status record, wakes the sleeping loop, cleans up and interrupts what is left. Loops compare
 * their own generation number with gen_, so an old one may finish late without overwriting the
 * status of its successor. Slow work such as bash calls runs on copies of the settings, outside
 * mu_.
 */
#include "conversation/gateway/gateway_supervisor.h"

#include "common/clock.h"
#include "common/error_text.h"
#include "common/files.h"
#include "common/port_probe.h"
#include "common/text.h"
#include "conversation/gateway/gateway_launch_files.h"
#include "conversation/gateway/gateway_processes.h"
#include "living/kit/phone_client.h"
#include "living/runtime/day_runtime.h"
#include "platform/bash_runner.h"
#include "platform/process.h"
#include "platform/wsl_host.h"
#include "platform/wsl_paths.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velkin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The day service keeps running across a reconfiguration that leaves where and how it runs alone.
bool sameDayService(const Config& a, const Config& b) {
  // A change of only the gateway's port or profile still counts as the same day service.
  return equalFoldUnicode(a.distro, b.distro) && a.root == b.root && a.dayRoot == b.dayRoot &&
         a.dayPort == b.dayPort;
}

// The cast cuts fractions off: 0.9 s gives 0, which nextRestartDelay treats as a failed run.
long long wholeSecondsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t).count();
}

}  // namespace

// secondsUp is 0 for every launch that never became ready, even one that used up the whole
// readiness deadline, so those keep doubling the delay.
milliseconds nextRestartDelay(milliseconds delay, long long secondsUp, const GatewayTimings& timings) {
  if (secondsUp > 0) return timings.restartDelay;
  return delay < timings.doublingLimit ? delay * 2 : delay;
}

GatewaySupervisor::GatewaySupervisor(WslHost& host, DayRuntime& day, Config cfg, std::string logDir,
                                     GatewayTimings timings)
    : host_(host), day_(day), logDir_(std::move(logDir)), t_(timings), cfg_(std::move(cfg)) {}

// Close has to come first: it supersedes the running loop, which joinAll would otherwise wait for
// without end.
GatewaySupervisor::~GatewaySupervisor() {
  Close();
  tasks_.joinAll();
}

// ---- operations ----

void GatewaySupervisor::Start() {
  // Takes no opMu_, because Restart and Reconfigure call this while holding it and a std::mutex
  // cannot be locked twice by one thread.
  std::uint64_t gen = 0;
  Config cfg;
  {
    // Testing started_ and taking the new generation under one lock keeps two simultaneous calls
    // from spawning two loops.
    std::unique_lock lock(mu_);
    if (closed_ || started_) return;
    started_ = true;
    everStarted_ = true;
    stopping_ = false;
    gen = ++gen_;
    cfg = cfg_;
  }
  // Takes the record over but leaves the old status showing until a launch changes it.
  claimStatus(gen, nullptr);
  if (const auto strays = residualProcesses(cfg); !strays.empty()) {
    logf(fmt::format("start: found {} residual process(es), cleaning", strays.size()));
    clean(cfg);
  }
  tasks_.spawn("supervisor.watch", [this, gen] { watch(gen); });
}

void GatewaySupervisor::Stop() {
  std::lock_guard op(opMu_);
  stopInternal(true);
}

void GatewaySupervisor::Restart() {
  std::lock_guard op(opMu_);
  // closed_ is set only under opMu_, so this answer holds until the restart is done.
  if (closed()) return;
  stopInternal(true);
  dropPhoneToken();
  {
    // Start would return at once if started_ stayed true. Clearing stopping_ does not revive the
    // old loop, since the stop has already raised gen_.
    std::unique_lock lock(mu_);
    stopping_ = false;
    started_ = false;
  }
  Start();
}

void GatewaySupervisor::Reconfigure(const Config& next) {
  std::lock_guard op(opMu_);
  if (closed()) return;
  const Config current = config();
  // The port is probed only when the settings match. A day service that does not answer is stopped
  // here, and the next launch asks for it again through ensureV05Runtime.
  const bool keepDayService = sameDayService(current, next) && dayPortAnswers(current.dayPort, t_.readyProbe);
  stopInternal(!keepDayService);
  if (!keepDayService) dropPhoneToken();
  {
    std::unique_lock lock(mu_);
    cfg_ = next;
    stopping_ = false;
    started_ = false;
  }
  Start();
}

void GatewaySupervisor::RestartLater() {
  tasks_.spawn("supervisor.restart", [this] { Restart(); });
}

void GatewaySupervisor::ReconfigureLater(const Config& cfg) {
  // The settings are captured by copy, as the caller's object may be gone when the task runs.
  tasks_.spawn("supervisor.reconfigure", [this, cfg] { Reconfigure(cfg); });
}

void GatewaySupervisor::Close() {
  std::lock_guard op(opMu_);
  {
    // A racing Start either took its generation earlier, and the stop below supersedes it, or
    // finds closed_ set and returns. Restarts still queued behind opMu_ see it too.
    std::unique_lock lock(mu_);
    if (closed_) return;
    closed_ = true;
    // Stopped before and nothing started since: the stop has cleaned up already.
    if (stopping_) return;
  }
  stopInternal(true);
}

void GatewaySupervisor::CloseStartedOnly() {
  {
    // Both locks are released before Close, which locks them itself.
    std::lock_guard op(opMu_);
    std::unique_lock lock(mu_);
    if (!everStarted_) {
      closed_ = true;
      return;
    }
  }
  Close();
}

// Each part is copied under its own lock, so the settings and the gateway row can come from
// slightly different moments. The day service is queried with no lock held.
SupSnapshot GatewaySupervisor::Snapshot() const {
  SupSnapshot snap;
  {
    std::shared_lock lock(mu_);
    snap.stopping = stopping_;
    snap.config = cfg_;
  }
  SvcStatus gateway;
  gateway.name = "gateway";
  {
    std::lock_guard lock(statusMu_);
    gateway.status = svc_.status;
    gateway.pid = svc_.pid;
    gateway.restarts = svc_.restarts;
    gateway.lastError = svc_.lastErr;
    if (svc_.status == "ready" && svc_.started) gateway.uptimeSeconds = wholeSecondsSince(*svc_.started);
  }
  snap.services.push_back(std::move(gateway));
  if (v05Available(host_, snap.config)) snap.services.push_back(daySvcStatus(snap.config));
  snap.at = rfc3339Local(std::chrono::system_clock::now());
  return snap;
}

bool GatewaySupervisor::gatewayLogHeldOpen() const {
  std::lock_guard lock(procMu_);
  return std::any_of(live_.begin(), live_.end(), [](const auto& p) { return !p->ended(); });
}

void GatewaySupervisor::setPhoneTokenDrop(std::function<void()> drop) {
  std::lock_guard lock(hookMu_);
  dropPhoneToken_ = std::move(drop);
}

// ---- the run-and-restart loop ----

void GatewaySupervisor::watch(std::uint64_t gen) {
  milliseconds delay = t_.restartDelay;
  for (bool first = true;; first = false) {
    if (superseded(gen)) return;
    // The first round skips this because Start has already looked for strays.
    if (!first) clean(config());
    const long long secondsUp = runOnce(gen);
    // Checked again so that a run ended by a stop is not counted as a restart.
    if (superseded(gen)) return;
    // Worked out before the pause: from 3 s, a run of 0 s gives 6 s and a run of 5 s gives 3 s.
    delay = nextRestartDelay(delay, secondsUp, t_);
    bumpRestart();
    logf("gateway exited; restarting in " + compactDuration(delay));
    if (!sleepUnlessSuperseded(gen, delay)) return;
  }
}

long long GatewaySupervisor::runOnce(std::uint64_t gen) {
  // One copy serves the whole attempt, so launch, probe and clean-up agree on port and paths even
  // if the settings change meanwhile.
  const Config cfg = config();
  day_.ensureV05Runtime([this](const std::string& line) { logf(line); }, cfg);

  Result<UniqueFd> log = openGatewayLog(logDir_, std::chrono::system_clock::now());
  if (!log.ok()) {
    setStatus(gen, "failed", "LOG_OPEN_FAILED");
    return 0;
  }
  // Only borrowed: log owns the descriptor and closes it when this attempt returns.
  const int logFd = log.value().get();

  if (!writeGatewayScript(logDir_, cfg).ok()) {
    setStatus(gen, "failed", "SCRIPT_WRITE_FAILED");
    return 0;
  }
  const std::string scriptPath = joinPath(logDir_, "gateway.sh");

  auto launched = host_.launchBash(cfg.distro, wslPath(scriptPath), logFd);
  if (!launched.ok()) {
    setStatus(gen, "failed", "START_FAILED: " + shortErr(launched.error()));
    return 0;
  }
  const std::shared_ptr<LaunchedProcess> proc = std::move(launched).value();
  track(gen, proc);
  // Removes the process from live_ on every return path below. Declared after proc, it is
  // destroyed first, so its reference is still valid then.
  struct Untrack {
    GatewaySupervisor* self;
    const std::shared_ptr<LaunchedProcess>& proc;
    ~Untrack() { self->untrack(proc); }
  } untrack{this, proc};

  const Clock::time_point started = Clock::now();
  setStarting(gen, proc->pid(), started);

  const Clock::time_point deadline = started + t_.readyDeadline;
  while (true) {
    if (Clock::now() >= deadline) {
      setStatus(gen, "degraded", "PORT_TIMEOUT");
      clean(cfg);
      return 0;
    }
    // Comes before the probe, so that once this process has ended, another listener on the port is
    // not taken for it.
    if (proc->ended()) {
      // A process of a superseded generation was ended by its stop: that is no failure.
      setStatus(gen, "failed", "EXITED_BEFORE_READY");
      return 0;
    }
    if (portOpenTimeout(cfg.port, t_.readyProbe)) return waitWhileReady(gen, cfg, *proc, started);
    // Capped at the deadline so that the last pause cannot delay the timeout.
    const auto wakeAt = std::min(Clock::now() + t_.readyProbeInterval, deadline);
    // No status is written here, since the stop has already set its own.
    if (proc->waitUntil(wakeAt) == LaunchedProcess::Wait::interrupted) return 0;
  }
}

long long GatewaySupervisor::waitWhileReady(std::uint64_t gen, const Config& cfg, LaunchedProcess& proc,
                                            Clock::time_point started) {
  setStatus(gen, "ready", "");
  logf(fmt::format("gateway ready (wrapper pid {}, port {})", proc.pid(), cfg.port));
  proc.waitUntil(Clock::time_point::max());
  // Counted from the launch, not from readiness: 40 s of starting and 2 s ready make 42.
  const long long secondsUp = wholeSecondsSince(started);
  // After a stop, cleaning and status belong to that stop.
  if (superseded(gen)) return secondsUp;
  clean(cfg);
  setStatus(gen, "stopped", "");
  return secondsUp;
}

// ---- stopping and cleaning up ----

void GatewaySupervisor::stopInternal(bool stopDayService) {
  std::uint64_t gen = 0;
  {
    // The generation must change before anything is killed; otherwise the loop would take the end
    // of its process for a failure and launch again.
    std::unique_lock lock(mu_);
    stopping_ = true;
    gen = ++gen_;
  }
  claimStatus(gen, "stopped");
  wakeWaiters();
  const Config cfg = config();
  clean(cfg);
  {
    // Whatever the clean-up could not end is no longer waited for: its attempt kills it.
    std::lock_guard lock(procMu_);
    for (const auto& proc : live_) proc->interrupt();
  }
  if (stopDayService) day_.stopV05Runtime([this](const std::string& line) { logf(line); }, cfg);
  logf("supervisor stopped");
}

void GatewaySupervisor::clean(const Config& cfg) {
  if (!processPatternsUsable(cfg)) {
    logf("clean: skipped: root and profile must be absolute paths");
    return;
  }
  // The command itself can pause for 6.3 s, so cleanLimit has to stay well above that.
  const BashResult r = runBash(host_, cfg.distro, cleanCommand(cfg), t_.cleanLimit);
  if (!r.out.empty()) logf("clean: " + r.out);
}

std::vector<std::string> GatewaySupervisor::residualProcesses(const Config& cfg) {
  if (!processPatternsUsable(cfg)) {
    logf("start: residual check skipped: root and profile must be absolute paths");
    return {};
  }
  return parseStrayList(runBash(host_, cfg.distro, strayCheckCommand(cfg), t_.strayCheckLimit).out);
}

void GatewaySupervisor::logf(const std::string& message) const {
  const std::string line = dashedLocalTime(std::chrono::system_clock::now()) + " [sup] " + message + "\n";
  (void)appendFile(joinPath(logDir_, "desktop.log"), line);  // a line that cannot be written is dropped
}

// ---- state ----

Config GatewaySupervisor::config() const {
  std::shared_lock lock(mu_);
  return cfg_;
}

bool GatewaySupervisor::superseded(std::uint64_t gen) const {
  std::shared_lock lock(mu_);
  return stopping_ || gen_ != gen;
}

bool GatewaySupervisor::closed() const {
  std::shared_lock lock(mu_);
  return closed_;
}

// The predicate locks mu_ while wakeMu_ is held, so wakeWaiters must not be called with mu_
// locked.
bool GatewaySupervisor::sleepUnlessSuperseded(std::uint64_t gen, milliseconds d) {
  std::unique_lock lock(wakeMu_);
  return !wakeCv_.wait_for(lock, d, [&] { return superseded(gen); });
}

// Locking wakeMu_ keeps the notification from falling between a waiter's check and its sleep,
// where it would be lost.
void GatewaySupervisor::wakeWaiters() {
  std::lock_guard lock(wakeMu_);
  wakeCv_.notify_all();
}

void GatewaySupervisor::dropPhoneToken() {
  std::function<void()> drop;
  {
    // Copied out so that the hook runs without hookMu_ held.
    std::lock_guard lock(hookMu_);
    drop = dropPhoneToken_;
  }
  if (drop) drop();
}

void GatewaySupervisor::claimStatus(std::uint64_t gen, const char* status) {
  std::lock_guard lock(statusMu_);
  // If a stop claims 6 before a Start claims its 5, the maximum keeps 6 as owner.
  svc_.owner = std::max(svc_.owner, gen);
  if (status != nullptr) svc_.status = status;
}

void GatewaySupervisor::setStatus(std::uint64_t gen, const std::string& status, const std::string& reason) {
  std::lock_guard lock(statusMu_);
  if (svc_.owner != gen) return;
  svc_.status = status;
  // An empty reason keeps the previous error, which therefore stays visible after the gateway is
  // ready again.
  if (!reason.empty()) svc_.lastErr = reason;
}

void GatewaySupervisor::setStarting(std::uint64_t gen, int pid, Clock::time_point started) {
  std::lock_guard lock(statusMu_);
  if (svc_.owner != gen) return;
  svc_.status = "starting";
  svc_.pid = pid;
  svc_.started = started;
}

void GatewaySupervisor::bumpRestart() {
  std::lock_guard lock(statusMu_);
  ++svc_.restarts;
}

void GatewaySupervisor::track(std::uint64_t gen, const std::shared_ptr<LaunchedProcess>& proc) {
  {
    // Listing comes before the check below. A stop raises gen_ before it walks live_, so either it
    // finds this process or the check sees the new generation.
    std::lock_guard lock(procMu_);
    live_.push_back(proc);
  }
  // A stop that came between the launch and now has not seen this process: it is not waited for.
  if (superseded(gen)) proc->interrupt();
}

void GatewaySupervisor::untrack(const std::shared_ptr<LaunchedProcess>& proc) {
  std::lock_guard lock(procMu_);
  live_.erase(std::remove(live_.begin(), live_.end(), proc), live_.end());
}

}  // namespace velkin
