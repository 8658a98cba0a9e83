// The bash commands that run the backend's scripts inside the distribution for the day-service
// runtime and living control. Every value placed into a command is one single-quoted shell word
// (shellQuote), so paths with blanks or quotes stay one argument.
#pragma once

#include "common/config.h"

#include <string>
#include <string_view>

namespace velkin {

// Where the backend's scripts lie under the install root.
inline constexpr std::string_view kDayServiceScript = "/scripts/velkin_day.py";
inline constexpr std::string_view kToolsetFixScript = "/scripts/fix_platform_world_move.py";
inline constexpr std::string_view kLivingStopScript = "/scripts/usable_day.py";

// PYTHONPATH=<root> <python> <script> init --root <day root> --world-package wuting --lived-needs --json
std::string dayInitCommand(const Config& cfg);
// The start, with loopback excluded from any proxy: ... start --root <day root> --port <day port>
// --room-living --world-actions --ambient-events --json
std::string dayStartCommand(const Config& cfg);
// PYTHONPATH=<root> <python> <fix script> --root <root> --profile <profile> --apply --json
std::string toolsetFixCommand(const Config& cfg);
// The day-service script's stop (output discarded) and the end of the world editor of the
// settings' editor port (every world editor with no port set), this user's processes only; each
// part's failure ignored. A day root that carries a Windows volume names nothing here: its stop
// is left out.
std::string dayStopCommand(const Config& cfg);
// Living control's stop fallback: PYTHONPATH=<root> <python> <usable_day.py> stop --root <day root>
// 2>/dev/null || true
std::string livingStopCommand(const Config& cfg);
// A Python program run with the backend's interpreter and loopback excluded from any proxy:
// ... PYTHONPATH=<root> <python> -c <program>
std::string livingWindowCommand(const Config& cfg, std::string_view program);

}  // namespace velkin
