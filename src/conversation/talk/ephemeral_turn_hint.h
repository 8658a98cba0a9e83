// The ephemeral turn hint: the guidance of the turn about to run, left in a file the backend reads
// for the run that follows, {"created_at_unix", "ttl_seconds": 90, "guidance"}.
//
// Place: none when day_root is blank; <profile>\day-ephemeral\phone\ephemeral_turn_hint.json when
// the profile carries a Windows volume and day_root does not; otherwise
// <day_root>/phone/ephemeral_turn_hint.json (trailing "/" of day_root dropped) through the file
// share. On this machine a path with a Windows volume names no file, so nothing is written there.
#pragma once

#include "common/config.h"

#include <chrono>
#include <string>
#include <string_view>

namespace velkin {

class WslHost;

inline constexpr int kTurnHintTTLSeconds = 90;

// The hint file's path on the share, or "" when there is none.
std::string ephemeralTurnHintPath(const WslHost& host, const Config& cfg);

// The file's bytes for a guidance (trimmed) written at `now`.
std::string ephemeralTurnHintJson(std::string_view guidance, std::chrono::system_clock::time_point now);

// Writes the hint (its folder created owner-only, the file replaced whole, 0600), or removes the
// file when the guidance is blank. Best effort: every failure is silent and leaves the previous
// file as it was.
void writeEphemeralTurnHint(WslHost& host, const Config& cfg, std::string_view guidance);

}  // namespace velkin
