// A Supervisor for route tests: counts the reconfigurations it is asked for and keeps the
// settings of the last one (Start, Stop and Restart do nothing). Safe to use from several
// threads; a test waits for a reconfiguration that a route starts in the background.
#pragma once

#include "backend/supervisor.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velkin {

class RecordingSupervisor final : public Supervisor {
 public:
  void Start() override {}
  void Stop() override {}
  void Restart() override {}
  void Reconfigure(const Config& cfg) override {
    std::lock_guard lock(mu_);
    ++reconfigures_;
    lastConfig_ = cfg;
    changed_.notify_all();  // under the lock: the waiter cannot go on (and end the test) before we leave
  }

  int reconfigures() const {
    std::lock_guard lock(mu_);
    return reconfigures_;
  }
  Config lastConfig() const {
    std::lock_guard lock(mu_);
    return lastConfig_;
  }
  // True once Reconfigure has been called at least n times, within the limit.
  bool waitForReconfigures(int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [&] { return reconfigures_ >= n; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  int reconfigures_ = 0;
  Config lastConfig_;
};

}  // namespace velkin
