// The gateway supervisor: runs, watches and restarts the gateway.
// Until the gateway supervision lands, NullSupervisor stands in and does nothing.
#pragma once

#include "app/config.h"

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
  void Start() override {}
  void Stop() override {}
  void Restart() override {}
  void Reconfigure(const Config&) override {}
};

}  // namespace velkin
