/*
 * Tells whether the day service can be managed and whether its port answers; the start and stop
 * hooks have empty bodies.
 */
#include "living/day_runtime.h"

#include "common/port_probe.h"
#include "platform/wsl_host.h"

namespace velkin {

bool v05Available(const WslHost& host, const Config& cfg) {
  if (cfg.dayRoot.empty() || cfg.dayPort <= 0) return false;
  return host.shareExists(host.sharePath(cfg.distro, cfg.root + std::string(kDayServiceScript)));
}

SvcStatus daySvcStatus(const Config& cfg) {
  SvcStatus row;
  row.name = "day";
  // The port number is tested first, so portOpen is not called for 0 or less.
  row.status = cfg.dayPort > 0 && portOpen(cfg.dayPort) ? "ready" : "stopped";
  return row;
}

void ensureV05Runtime(WslHost&, const RuntimeLog&, const Config&) {}

void stopV05Runtime(WslHost&, const RuntimeLog&, const Config&) {}

}  // namespace velkin
