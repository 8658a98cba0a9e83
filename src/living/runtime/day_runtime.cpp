/*
 * Runs the day service's start and stop as sequences of commands in the distribution, one sequence
 * at a time. The public entry points take the hold, run the sequence through a Hold object and
 * leave the release to its destructor, which first runs a stop left owed. The hold is a flag
 * guarded by holdMu_, not the mutex itself, so a waiting stop can still signal a running start.
 * Outcomes are told only through the log.
 */
#include "living/runtime/day_runtime.h"

#include "common/error_text.h"
#include "common/text.h"
#include "living/kit/phone_client.h"
#include "living/runtime/day_commands.h"
#include "living/runtime/day_instance.h"
#include "living/runtime/engine_wiring.h"
#include "living/runtime/identity_seeding.h"
#include "living/runtime/living_control.h"
#include "living/runtime/runtime_files.h"
#include "living/world/town_move.h"
#include "platform/bash_runner.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"
#include "platform/wsl_paths.h"

#include <fmt/format.h>

#include <thread>

namespace velkin {

namespace {

constexpr std::size_t kInitOutputBytes = 200;
constexpr std::size_t kStartOutputBytes = 240;
constexpr const char* kPluginFiles[] = {"__init__.py", "plugin.yaml"};

void say(const RuntimeLog& log, const std::string& line) {
  if (log) log(line);
}

// A command's output for a log line: NULs removed, cut to its first bytes.
std::string outputExcerpt(const std::string& out, std::size_t bytes) { return cutBytes(removeNul(out), bytes); }

std::string shared(const WslHost& host, const Config& cfg, const std::string& posixPath) {
  return host.sharePath(cfg.distro, posixPath);
}

// The day service's two sockets as the instance names them; both must exist on the share.
bool socketsPresent(const WslHost& host, const Config& cfg, const DayInstanceMeta& instance) {
  // An instance that lacks either path counts as not present, which makes decideStart ask for a
  // start although the port answers.
  if (instance.supplySocket.empty() || instance.worldBodySocket.empty()) return false;
  return host.shareExists(shared(host, cfg, instance.supplySocket)) &&
         host.shareExists(shared(host, cfg, instance.worldBodySocket));
}

// A plain text search that does not parse the file, so a key inside a comment counts too.
bool mentionsToolsets(const std::string& gatewayConfig) {
  return gatewayConfig.find("platform_toolsets") != std::string::npos ||
         gatewayConfig.find("disabled_toolsets") != std::string::npos;
}

}  // namespace

bool v05Available(const WslHost& host, const Config& cfg) {
  if (cfg.dayRoot.empty() || hasWindowsVolume(cfg.dayRoot) || cfg.dayPort <= 0) return false;
  return host.shareExists(host.sharePath(cfg.distro, cfg.root + std::string(kDayServiceScript)));
}

SvcStatus daySvcStatus(const Config& cfg, std::chrono::milliseconds probe) {
  SvcStatus row;
  row.name = "day";
  row.status = dayPortAnswers(cfg.dayPort, probe) ? "ready" : "stopped";
  return row;
}

DayRuntime::DayRuntime(WslHost& host, const SubjectIdentitySource& identity, DayTimings timings)
    : host_(host), identity_(identity), timings_(timings), windows_(std::make_shared<LivingWindows>()) {}

DayRuntime::~DayRuntime() = default;

void DayRuntime::ensureV05Runtime(const RuntimeLog& log, const Config& cfg) {
  Hold held = hold();
  held.start(log, cfg);
}

void DayRuntime::stopV05Runtime(const RuntimeLog& log, const Config& cfg) {
  // A stop that runs out of time must not create a Hold: it does not own the runtime, and the
  // destructor would release the hold of the sequence still running.
  if (!takeHoldForStop(cfg)) {
    say(log, "v05 stop skipped: start sequence still running");
    return;
  }
  // The hold is already taken at this point, so the Hold is built directly; hold() would wait for
  // it without end.
  Hold held(*this);
  held.stop(log, cfg);
}

DayRuntime::Hold DayRuntime::hold() {
  takeHold();
  return Hold(*this);
}

// ---- the hold ----

bool DayRuntime::stopRequested() const {
  std::lock_guard lock(holdMu_);
  return stopsWaiting_ > 0 || owedStop_.has_value();
}

void DayRuntime::takeHold() {
  std::unique_lock lock(holdMu_);
  holdFreed_.wait(lock, [this] { return !held_; });
  held_ = true;
}

bool DayRuntime::takeHoldForStop(const Config& cfg) {
  std::unique_lock lock(holdMu_);
  // Counted before the wait, so that a running start sees stopRequested() while this thread
  // sleeps; wait_for gives holdMu_ up meanwhile.
  ++stopsWaiting_;
  const bool freed = holdFreed_.wait_for(lock, timings_.stopHoldWait, [this] { return !held_; });
  --stopsWaiting_;
  if (!freed) {
    // Set under the same lock as the last look at held_, so the holder cannot let go in between
    // and miss the owed stop.
    owedStop_ = cfg;
    return false;
  }
  held_ = true;
  return true;
}

void DayRuntime::releaseHold(const RuntimeLog& log) {
  std::unique_lock lock(holdMu_);
  // held_ stays true while the lock is dropped, so nobody else gets in during the owed stop. The
  // loop looks again afterwards because another stop may have run out of time meanwhile; emptying
  // owedStop_ before the stop runs keeps that newer one from being lost.
  while (std::optional<Config> owed = std::exchange(owedStop_, std::nullopt)) {
    lock.unlock();
    say(log, "v05 stop owed by an earlier request: stopping now");
    stopSequence(log, *owed);
    lock.lock();
  }
  held_ = false;
  lock.unlock();
  holdFreed_.notify_all();
}

DayRuntime::Hold::~Hold() {
  // A moved-from Hold has no runtime and releases nothing, so a hold that is passed on is released
  // once.
  if (runtime_ != nullptr) runtime_->releaseHold(log_);
}

void DayRuntime::Hold::start(const RuntimeLog& log, const Config& cfg) {
  log_ = log;
  runtime_->startSequence(log, cfg);
}

void DayRuntime::Hold::stop(const RuntimeLog& log, const Config& cfg) {
  log_ = log;
  runtime_->stopSequence(log, cfg);
}

// ---- the start sequence ----

void DayRuntime::startSequence(const RuntimeLog& log, const Config& cfg) {
  // v05Available refuses such a root as well, but silently; testing it first leaves a log line.
  if (!cfg.dayRoot.empty() && hasWindowsVolume(cfg.dayRoot)) {
    say(log, fmt::format("v05 day_root {} is not a local path", cfg.dayRoot));
    return;
  }
  if (!v05Available(host_, cfg)) return;
  if (townMovePending(host_, cfg)) {
    // A town switch was cut short: its old day root goes back first, or nothing starts (a start
    // would initialise a fresh default town where the old one belongs).
    const Status undone = recoverTownMove(host_, cfg, timings_.townRecoveryLimit);
    if (!undone.ok()) {
      say(log, fmt::format("v05 day start skipped: unfinished town switch not undone: {}", shortErr(undone.error())));
      return;
    }
    say(log, "v05 unfinished town switch undone");
  }
  // Asked between the steps, since a command already running is not cut short by a stop. Returning
  // early undoes nothing here; the waiting or owed stop does the stopping.
  const auto interrupted = [&] {
    if (!stopRequested()) return false;
    say(log, "v05 day start interrupted by stop");
    return true;
  };
  if (interrupted()) return;

  backupOnce(host_, profileFile(host_, cfg, "tavik/config.json"));
  for (const char* name : kPluginFiles) {
    const std::string target = shared(host_, cfg, cfg.profile + "/plugins/tavik/" + name);
    // The backup has to come before the copy, which may overwrite the file. A failed copy is
    // logged and the start goes on.
    backupOnce(host_, target);
    const Status copied = copyFileIfChanged(host_, shared(host_, cfg, cfg.root + "/plugins/tavik/" + name), target, 0644);
    if (!copied.ok()) say(log, fmt::format("v05 sync plugin {}: {}", name, copied.error()));
  }
  if (interrupted()) return;

  if (dayInstanceMissing(host_, cfg)) {
    const BashResult init = runBash(host_, cfg.distro, dayInitCommand(cfg), timings_.initLimit);
    if (!init.ok()) {
      say(log, fmt::format("v05 day init failed: {} ({})", shortErr(init.error), outputExcerpt(init.out, kInitOutputBytes)));
      return;
    }
    say(log, fmt::format("v05 day initialized at {}", cfg.dayRoot));
    if (interrupted()) return;
  }

  // The steps after this block run whether or not a start was needed, and also after a start that
  // failed or whose port did not open: the engine is still wired to what the instance file names.
  if (decideStart(log, cfg)) {
    if (interrupted()) return;
    startAndWait(log, cfg);
  }
  if (interrupted()) return;

  const Result<DayInstanceMeta> instance = readDayInstance(host_, cfg);
  if (!instance.ok()) {
    say(log, fmt::format("v05 read instance.json: {}", instance.error()));
    return;
  }
  if (const Status wired = rewriteEngineConfig(host_, cfg, *instance); !wired.ok()) {
    say(log, fmt::format("v05 engine config not rewritten: {}", wired.error()));
  }
  if (interrupted()) return;
  fixToolsets(log, cfg);
  if (interrupted()) return;
  seedDayServiceIdentity(cfg, identity_, timings_);
}

// Whether the day service must be started: its port is closed, its sockets are missing, or it
// runs without ambient events (then it is stopped first, within this start's hold).
bool DayRuntime::decideStart(const RuntimeLog& log, const Config& cfg) {
  if (!dayPortAnswers(cfg.dayPort, timings_.probe)) return true;
  const Result<DayInstanceMeta> instance = readDayInstance(host_, cfg);
  if (instance.ok() && !socketsPresent(host_, cfg, *instance)) return true;
  const Result<Json> runState = readDayRunState(host_, cfg);
  // Without a readable run state nothing tells how the service was started, so one that answers is
  // left running.
  if (!runState.ok()) return false;
  const auto ambient = runState->find("ambient_events");
  // Only a boolean true counts: a missing key, false or the string "true" leads to the stop and a
  // new start.
  if (ambient != runState->end() && ambient->is_boolean() && ambient->get<bool>()) return false;
  // Calls the sequence itself, since stopV05Runtime would wait for the hold that this start
  // already has.
  stopSequence(log, cfg);
  return true;
}

void DayRuntime::startAndWait(const RuntimeLog& log, const Config& cfg) {
  const BashResult started = runBash(host_, cfg.distro, dayStartCommand(cfg), timings_.startLimit);
  if (!started.ok()) {
    say(log, fmt::format("v05 day start warning: {} ({})", shortErr(started.error),
                         outputExcerpt(started.out, kStartOutputBytes)));
    return;
  }
  // With the default timings, 14 rounds of a probe of up to 240 ms and a pause of 250 ms take at
  // most about 14 x 490 = 6860 ms.
  for (int round = 0; round < timings_.portWaitRounds; ++round) {
    if (dayPortAnswers(cfg.dayPort, timings_.probe)) {
      say(log, fmt::format("v05 day started on 127.0.0.1:{}", cfg.dayPort));
      return;
    }
    if (stopRequested()) return;  // the caller ends the sequence with its log line
    std::this_thread::sleep_for(timings_.portWaitPause);
  }
  say(log, fmt::format("v05 day start: port {} did not open", cfg.dayPort));
}

void DayRuntime::fixToolsets(const RuntimeLog& log, const Config& cfg) {
  const FileRead gatewayConfig = host_.shareRead(profileFile(host_, cfg, "config.yaml"));
  if (!gatewayConfig.ok() || !mentionsToolsets(gatewayConfig.bytes)) return;
  if (!host_.shareExists(shared(host_, cfg, cfg.root + std::string(kToolsetFixScript)))) return;
  const BashResult fixed = runBash(host_, cfg.distro, toolsetFixCommand(cfg), timings_.fixLimit);
  if (!fixed.ok()) say(log, fmt::format("v05 fix_platform_world_move warning: {}", shortErr(fixed.error)));
}

// ---- the stop sequence ----

void DayRuntime::stopSequence(const RuntimeLog& log, const Config& cfg) {
  if (cfg.distro.empty()) return;
  const BashResult stopped = runBash(host_, cfg.distro, dayStopCommand(cfg), timings_.stopLimit);
  if (!stopped.ok()) say(log, fmt::format("v05 stop warning: {}", shortErr(stopped.error)));
  if (cfg.dayPort < 1) return;
  // Reached after a failed stop command too. The wait ends at the first closed probe; by default
  // it gives up after 12 rounds, about 12 x 490 = 5880 ms, without a log line.
  for (int round = 0; round < timings_.stopWaitRounds; ++round) {
    if (!dayPortAnswers(cfg.dayPort, timings_.probe)) return;
    std::this_thread::sleep_for(timings_.stopWaitPause);
  }
}

}  // namespace velkin
