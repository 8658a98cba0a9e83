// Whether the backend counts as installed: the profile's engine settings file exists on the share
// and the backend's Python environment answers a probe (a probe that keeps failing counts as
// installed, since the profile is there).
#pragma once

#include <chrono>

namespace velkin {

class WslHost;
struct Config;

struct InstalledProbe {
  std::chrono::milliseconds limit{45000};       // per probe
  std::chrono::milliseconds retryPause{3000};   // between the two probes
};

bool installed(WslHost& host, const Config& cfg);
bool installed(WslHost& host, const Config& cfg, const InstalledProbe& probe);

}  // namespace velkin
