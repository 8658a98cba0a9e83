// The files a gateway launch writes in the log folder (the app-data folder): the launch script
// gateway.sh, replaced whole (0600) before every launch, and gateway.log, the gateway's output,
// which every launch opens for appending (0600) and marks with a start banner.
#pragma once

#include "common/config.h"
#include "common/files.h"
#include "common/result.h"

#include <chrono>
#include <string>

namespace velkin {

// The launch script (platform/launch_script.h) that runs the gateway of cfg.root with its profile.
Result<std::string> gatewayScript(const std::string& logDir, const Config& cfg);
// gateway.sh holding gatewayScript, written through a unique temporary file renamed over the old one.
Status writeGatewayScript(const std::string& logDir, const Config& cfg);

// gateway.log opened for appending, after a line "=== gateway start <local RFC 3339 time> ==="
// (a blank line before it) was appended in one write. A banner that cannot be written does not
// fail the open.
Result<UniqueFd> openGatewayLog(const std::string& logDir, std::chrono::system_clock::time_point now);

}  // namespace velkin
