// A Supervisor for route tests: counts the operations it is asked for and reports a snapshot
// the test sets. Safe to use from several threads.
#pragma once

#include "conversation/gateway/supervisor.h"

#include <atomic>
#include <mutex>

namespace velkin {

class RecordingSupervisor final : public Supervisor {
 public:
  void Start() override { ++starts; }
  void Stop() override { ++stops; }
  void Restart() override { ++restarts; }
  void Reconfigure(const Config& cfg) override {
    std::lock_guard lock(mu_);
    ++reconfigures;
    lastConfig_ = cfg;
  }
  SupSnapshot Snapshot() const override {
    std::lock_guard lock(mu_);
    return snapshot_;
  }
  void RestartLater() override { Restart(); }
  void ReconfigureLater(const Config& cfg) override { Reconfigure(cfg); }
  void Close() override { ++closes; }
  bool gatewayLogHeldOpen() const override { return false; }
  void setPhoneTokenDrop(std::function<void()>) override {}

  void setSnapshot(SupSnapshot s) {
    std::lock_guard lock(mu_);
    snapshot_ = std::move(s);
  }
  Config lastConfig() const {
    std::lock_guard lock(mu_);
    return lastConfig_;
  }

  std::atomic<int> starts{0}, stops{0}, restarts{0}, reconfigures{0}, closes{0};

 private:
  mutable std::mutex mu_;
  SupSnapshot snapshot_;
  Config lastConfig_;
};

}  // namespace velkin
