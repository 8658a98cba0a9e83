// The real gateway supervisor: launches the gateway inside the distribution through a generated
// launch script (gateway.sh in the log folder, output to gateway.log), counts it ready once its
// loopback port accepts a connection, restarts it with a doubling delay when it ends, ends stray
// gateway and engine processes before each launch and on every stop, and reports its status.
//
// Threads: the callers of the operations; one run-and-restart loop per generation (every Start
// and every stop begins a new generation, and a loop ends as soon as its generation is no longer
// current); tasks for RestartLater/ReconfigureLater. All of them belong to the supervisor, and
// its destructor closes it and waits for them. Every wait (restart delay, readiness, the
// gateway's run) ends at once when a stop lands.
//
// Locks, outermost first: opMu_ (Stop, Restart, Reconfigure, Close), mu_ (settings and the
// generation), then the status lock and the small locks, which are never held across a call.
#pragma once

#include "common/task_group.h"
#include "conversation/gateway/gateway_timings.h"
#include "conversation/gateway/supervisor.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace velkin {

class DayRuntime;
class LaunchedProcess;
class WslHost;

// The restart delay after a run that lasted `secondsUp` whole seconds: back to the first delay
// after a run of a second or more, else doubled while below the doubling limit (3, 6, 12, 24,
// 48, 48 ... s with the defaults).
std::chrono::milliseconds nextRestartDelay(std::chrono::milliseconds delay, long long secondsUp,
                                           const GatewayTimings& timings);

class GatewaySupervisor final : public Supervisor {
 public:
  // logDir: the app-data folder (desktop.log, gateway.log, gateway.sh). day: the day service's
  // runtime, started before every launch and stopped with the gateway.
  GatewaySupervisor(WslHost& host, DayRuntime& day, Config cfg, std::string logDir, GatewayTimings timings = {});
  ~GatewaySupervisor() override;
  GatewaySupervisor(const GatewaySupervisor&) = delete;
  GatewaySupervisor& operator=(const GatewaySupervisor&) = delete;

  void Start() override;
  void Stop() override;
  void Restart() override;
  void Reconfigure(const Config& cfg) override;
  SupSnapshot Snapshot() const override;
  void RestartLater() override;
  void ReconfigureLater(const Config& cfg) override;
  void Close() override;
  void CloseStartedOnly() override;
  bool gatewayLogHeldOpen() const override;
  void setPhoneTokenDrop(std::function<void()> drop) override;

 private:
  struct ServiceState {
    std::string status = "stopped";
    int pid = 0;
    std::optional<std::chrono::steady_clock::time_point> started;
    int restarts = 0;
    std::string lastErr;
    std::uint64_t owner = 0;  // the generation whose launch attempts may change this record
  };

  void watch(std::uint64_t gen);
  long long runOnce(std::uint64_t gen);
  long long waitWhileReady(std::uint64_t gen, const Config& cfg, LaunchedProcess& proc,
                           std::chrono::steady_clock::time_point started);
  void stopInternal(bool stopDayService);
  void clean(const Config& cfg);
  std::vector<std::string> residualProcesses(const Config& cfg);
  void logf(const std::string& message) const;

  Config config() const;
  bool superseded(std::uint64_t gen) const;
  bool closed() const;
  // Waits for the time, or until the generation is superseded; false when it was.
  bool sleepUnlessSuperseded(std::uint64_t gen, std::chrono::milliseconds d);
  void wakeWaiters();
  void dropPhoneToken();

  // The status record: every stop takes it over for its generation; a launch attempt changes
  // it only while its generation owns it.
  void claimStatus(std::uint64_t gen, const char* status);
  void setStatus(std::uint64_t gen, const std::string& status, const std::string& reason);
  void setStarting(std::uint64_t gen, int pid, std::chrono::steady_clock::time_point started);
  void bumpRestart();

  void track(std::uint64_t gen, const std::shared_ptr<LaunchedProcess>& proc);
  void untrack(const std::shared_ptr<LaunchedProcess>& proc);

  WslHost& host_;
  DayRuntime& day_;
  const std::string logDir_;
  const GatewayTimings t_;

  std::mutex opMu_;
  mutable std::shared_mutex mu_;  // cfg_, stopping_, started_, everStarted_, closed_, gen_
  Config cfg_;
  bool stopping_ = false;
  bool started_ = false;
  bool everStarted_ = false;  // Start ran at least once
  bool closed_ = false;
  std::uint64_t gen_ = 0;

  mutable std::mutex statusMu_;
  ServiceState svc_;

  std::mutex wakeMu_;
  std::condition_variable wakeCv_;

  mutable std::mutex procMu_;
  std::vector<std::shared_ptr<LaunchedProcess>> live_;  // launched by attempts still running

  mutable std::mutex hookMu_;
  std::function<void()> dropPhoneToken_;

  TaskGroup tasks_;  // last: joined before anything it uses goes away
};

}  // namespace velkin
