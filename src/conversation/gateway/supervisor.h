// The gateway supervisor's interface: runs, watches and restarts the gateway, and reports its
// status document. GatewaySupervisor (conversation/gateway/gateway_supervisor.h) is the real one; NullSupervisor
// stands in where no gateway may run (HTTP tests of other routes).
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "living/runtime/svc_status.h"

#include <functional>
#include <string>
#include <vector>

namespace velkin {

// The status document.
struct SupSnapshot {
  bool stopping = false;
  Config config;
  std::vector<SvcStatus> services;  // the gateway first, the day service second when deployed
  std::string at;                   // RFC 3339, local offset
};

// {"stopping", "config", "services", "at"} in this order, each service row in its own order.
OrderedJson supSnapshotJson(const SupSnapshot& snapshot);

class Supervisor {
 public:
  virtual ~Supervisor() = default;

  // Starts the run-and-restart loop unless it runs already (or Stop was called since the last
  // Restart/Reconfigure). Checks for stray gateways on the caller's thread.
  virtual void Start() = 0;
  // Stops the gateway and the day service.
  virtual void Stop() = 0;
  // Stop, drop the phone API's CSRF token, Start.
  virtual void Restart() = 0;
  // Stop (the day service only when its settings change or it is down), new settings, Start.
  virtual void Reconfigure(const Config& cfg) = 0;
  virtual SupSnapshot Snapshot() const = 0;

  // Restart and Reconfigure on a task the supervisor owns; both return at once.
  virtual void RestartLater() = 0;
  virtual void ReconfigureLater(const Config& cfg) = 0;
  // Shutdown: Stop, after which Start, Restart and Reconfigure do nothing, so that no gateway
  // outlives the desktop.
  virtual void Close() = 0;
  // The standalone wizard's shutdown: as Close, but when this supervisor never started a gateway
  // it stops nothing, so a gateway or day service another copy runs keeps running.
  virtual void CloseStartedOnly() { Close(); }

  // Whether a launched gateway is running with gateway.log open (log rotation empties it in
  // place then).
  virtual bool gatewayLogHeldOpen() const = 0;
  // What drops the phone API's cached CSRF token; set once the desktop exists.
  virtual void setPhoneTokenDrop(std::function<void()> drop) = 0;
};

// Does nothing and reports a gateway that was never started.
class NullSupervisor final : public Supervisor {
 public:
  explicit NullSupervisor(Config cfg = {}) : cfg_(std::move(cfg)) {}
  void Start() override {}
  void Stop() override {}
  void Restart() override {}
  void Reconfigure(const Config&) override {}
  SupSnapshot Snapshot() const override;
  void RestartLater() override {}
  void ReconfigureLater(const Config&) override {}
  void Close() override {}
  bool gatewayLogHeldOpen() const override { return false; }
  void setPhoneTokenDrop(std::function<void()>) override {}

 private:
  Config cfg_;
};

}  // namespace velkin
