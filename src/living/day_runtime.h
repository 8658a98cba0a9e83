// The day service as the gateway supervisor manages it: whether this desktop can manage it, its
// row in the status document, and starting and stopping it around gateway launches.
//
// Starting and stopping are not built yet: ensureV05Runtime and stopV05Runtime do nothing (under
// `make run` the demo script runs the day service itself).
#pragma once

#include "common/config.h"
#include "living/svc_status.h"

#include <functional>
#include <string>

namespace velkin {

class WslHost;

// Where the day-service script lies under the backend root.
inline constexpr std::string_view kDayServiceScript = "/scripts/velkin_day.py";

// Receives the runtime's log lines (the supervisor's own log function).
using RuntimeLog = std::function<void(const std::string&)>;

// True when day_root is set, day_port is above 0 and the day-service script exists under root
// (looked up through the file share). No side effects.
bool v05Available(const WslHost& host, const Config& cfg);

// The day-service row: name "day"; "ready" when day_port is above 0 and 127.0.0.1:day_port
// accepts a connection within 240 ms, else "stopped" (no probe for a port of 0 or less).
SvcStatus daySvcStatus(const Config& cfg);

// Brings the day service up before a gateway launch. Never fails; problems only go to `log`.
void ensureV05Runtime(WslHost& host, const RuntimeLog& log, const Config& cfg);
// Stops the day service and the world editor. Never fails; problems only go to `log`.
void stopV05Runtime(WslHost& host, const RuntimeLog& log, const Config& cfg);

}  // namespace velkin
