// The day service inside the distribution as the desktop runs it: whether it can be managed at
// all, its row in the supervisor's status document, and the one runtime object that starts it,
// wires the engine to it and stops it together with the world editor.
//
// Start sequence (ensureV05Runtime), when the day service is deployed (v05Available): one-time
// backups, the engine plugin's files brought up to date, init of a day root without an instance
// file, the start decision (port closed, sockets missing, or a run without ambient events:
// start), the start and the wait for the port, the engine config rewired, the toolset fix, and
// the identity seeding. Stop sequence (stopV05Runtime): the day-service script's stop and the end
// of the world editor, then the wait for the port to close. Neither returns anything: problems
// only go to the caller's log function (none: silent), and callers probe the port themselves.
//
// Locking: one hold serialises start sequences, stop sequences and holders, so that no two of
// them issue commands or rewrite the engine config at once; the engine config's file lock is the
// only other shared lock taken under it. A stop that the start decision runs belongs to that
// start and runs within its hold. A stop asks any start that holds the runtime to give way: the
// start checks between its steps and in its port-wait rounds, and ends with "v05 day start
// interrupted by stop". The stop waits for the hold at most stopHoldWait (50 s); when it cannot
// have it by then it logs "v05 stop skipped: start sequence still running" and leaves the stop
// owed: the holder, a start that has not given way yet included, runs it before it lets the hold
// go (so whatever the holder started is stopped), and a start still running gives way at its next
// check. A start waits for the hold without a limit of its own: every holder's commands carry time
// limits. The status row and v05Available take no lock. Never call ensureV05Runtime or
// stopV05Runtime from within a hold: the holder uses the hold's own start and stop.
//
// The runtime keeps no state of the day service in memory; living control's window state
// (living_control.h) is kept here, since the runtime object is what the desktop holds.
#pragma once

#include "common/config.h"
#include "living/runtime/day_timings.h"
#include "living/runtime/svc_status.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velkin {

class LivingWindows;
class SubjectIdentitySource;
class WslHost;

// Receives the runtime's log lines; an empty function means that nothing is logged.
using RuntimeLog = std::function<void(const std::string&)>;

// True when day_root is set and names a path of the distribution (no Windows volume), day_port is
// above 0 and the day-service script exists under root (looked up through the file share).
bool v05Available(const WslHost& host, const Config& cfg);

// The day-service row: name "day"; "ready" when day_port is above 0 and 127.0.0.1:day_port
// accepts a connection within the probe time, else "stopped" (no probe for a port of 0 or less).
SvcStatus daySvcStatus(const Config& cfg, std::chrono::milliseconds probe = std::chrono::milliseconds(240));

class DayRuntime {
 public:
  class Hold;

  // identity: the companion's name and pronoun for the seeding, read at each start.
  DayRuntime(WslHost& host, const SubjectIdentitySource& identity, DayTimings timings = {});
  ~DayRuntime();
  DayRuntime(const DayRuntime&) = delete;
  DayRuntime& operator=(const DayRuntime&) = delete;

  // The start sequence under the hold (waiting for it). log may be empty.
  void ensureV05Runtime(const RuntimeLog& log, const Config& cfg);
  // The stop sequence under the hold: a start that holds it is asked to give way; after
  // stopHoldWait without the hold the stop is left owed to the holder (and logged).
  void stopV05Runtime(const RuntimeLog& log, const Config& cfg);
  // Takes the hold (waiting for it) for several steps that nothing else may interleave with, such
  // as a stop, a change of the day root and a start: see Hold.
  Hold hold();

  // Whether a stop waits for the hold or is owed to its holder: a running start checks it between
  // its steps and gives way.
  bool stopRequested() const;

  const DayTimings& timings() const { return timings_; }
  WslHost& host() const { return host_; }
  // Living control's window state (busy flag and last window record), shared with the runners.
  const std::shared_ptr<LivingWindows>& livingWindows() const { return windows_; }

 private:
  void startSequence(const RuntimeLog& log, const Config& cfg);
  void stopSequence(const RuntimeLog& log, const Config& cfg);
  bool decideStart(const RuntimeLog& log, const Config& cfg);
  void startAndWait(const RuntimeLog& log, const Config& cfg);
  void fixToolsets(const RuntimeLog& log, const Config& cfg);

  // The hold itself. takeHold waits for it; takeHoldForStop waits at most stopHoldWait and
  // otherwise leaves the stop of cfg owed; releaseHold runs the stops owed (logging to log) and
  // lets the hold go.
  void takeHold();
  bool takeHoldForStop(const Config& cfg);
  void releaseHold(const RuntimeLog& log);

  WslHost& host_;
  const SubjectIdentitySource& identity_;
  const DayTimings timings_;
  mutable std::mutex holdMu_;  // guards held_, stopsWaiting_ and owedStop_
  std::condition_variable holdFreed_;
  bool held_ = false;
  int stopsWaiting_ = 0;
  std::optional<Config> owedStop_;  // the latest stop that could not wait for the hold
  std::shared_ptr<LivingWindows> windows_;  // shared with running window runners
};

// One hold of the runtime: while it lives, no start or stop sequence of anyone else runs. Its
// start and stop are the sequences themselves, run within this hold. Move-constructible, not
// copyable; the hold ends when it is destroyed, after the stop that was left owed meanwhile.
//
//   DayRuntime::Hold hold = runtime.hold();
//   hold.stop(log, cfg);
//   ... move day roots ...
//   hold.start(log, cfg);
class DayRuntime::Hold {
 public:
  Hold(Hold&& other) noexcept
      : runtime_(std::exchange(other.runtime_, nullptr)), log_(std::move(other.log_)) {}
  Hold& operator=(Hold&&) = delete;
  // The owed stop logs to the log of this hold's last sequence.
  ~Hold();

  void start(const RuntimeLog& log, const Config& cfg);
  void stop(const RuntimeLog& log, const Config& cfg);

 private:
  friend class DayRuntime;
  explicit Hold(DayRuntime& runtime) : runtime_(&runtime) {}
  DayRuntime* runtime_;  // none once moved from
  RuntimeLog log_;
};

}  // namespace velkin
