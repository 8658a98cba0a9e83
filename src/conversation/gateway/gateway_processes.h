// The gateway as the process list shows it, and the bash commands that look for stray gateway
// and engine processes and end them.
//
// The patterns match this user's processes only (pgrep/pkill -u "$(id -u)") and hold the paths
// as literal text (every regular-expression character escaped). They need absolute root and
// profile paths: an empty profile would make the engine pattern "/tavik", which matches far too
// much, so callers skip the commands when processPatternsUsable is false.
#pragma once

#include "common/config.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// <root>/vendor/ridiri/.venv/bin/python and <root>/vendor/ridiri/.venv/bin/ridiri
std::string gatewayPython(const std::string& root);
std::string gatewayExecutable(const std::string& root);
// What the gateway's command line contains: "<root>/vendor/ridiri/.venv/bin/ridiri gateway run".
std::string gatewayCommandText(const std::string& root);

// The text as an extended regular expression that matches exactly that text.
std::string literalProcessPattern(std::string_view text);
// True when root and profile are absolute paths.
bool processPatternsUsable(const Config& cfg);

// Lists stray gateways, one "pid command line" a line, or prints "NONE".
std::string strayCheckCommand(const Config& cfg);
// Ends the gateway and engine processes (TERM, up to 6 s, then KILL) and prints
// "survivors=<n>".
std::string cleanCommand(const Config& cfg);
// Ends the gateways of the root only (an uninstall): TERM, up to waitRounds checks 0.25 s apart,
// KILL to any left, then prints "left=<n>".
std::string gatewayStopCommand(const Config& cfg, int waitRounds);
// The stray check's answer as one entry a process: "" and "NONE" mean none.
std::vector<std::string> parseStrayList(std::string_view answer);

}  // namespace velkin
