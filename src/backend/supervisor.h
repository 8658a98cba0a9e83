// The gateway supervisor: runs, watches and restarts the gateway.
// Until the gateway supervision lands, NullSupervisor stands in and does nothing.
#pragma once

#include "common/config.h"
#include "common/log.h"

namespace velkin {

class Supervisor {
 public:
  virtual ~Supervisor() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Restart() = 0;
  virtual void Reconfigure(const Config& cfg) = 0;
};

class NullSupervisor final : public Supervisor {
 public:
  void Start() override { logLine("[sup] 本版本尚未提供网关监管，网关未启动"); }
  void Stop() override {}
  void Restart() override {}
  void Reconfigure(const Config&) override {}
};

}  // namespace velkin
