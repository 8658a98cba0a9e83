// The recall window of the engine's memory wiring file, tavik/state/config/memory-wiring.json in
// the backend profile. Writes go through the profile's locked read-modify-write
// (platform/profile_file.h), which keeps every key it does not set.
#pragma once

#include "common/config.h"
#include "common/result.h"

#include <cstdint>
#include <string>

namespace velkin {

class WslHost;

inline constexpr std::int64_t kMinRecallWindowSeconds = 60;
inline constexpr std::int64_t kMaxRecallWindowSeconds = 31536000;  // 365 days

struct MemoryWiring {
  bool liveTextGate = true;          // resolver_live_text_gate
  std::int64_t windowSeconds = 900;  // resolver_anchor_window_seconds
};

std::string wiringPath(const WslHost& host, const Config& cfg);
// Never fails: an unreadable file, or values of the wrong kind, give the defaults.
MemoryWiring ReadWiring(WslHost& host, const Config& cfg);
// Sets the window (clamped to 60 ... 31,536,000) and the gate when the file has none. The
// folder is not created: until the engine made it, the write fails.
Status WriteWiring(WslHost& host, const Config& cfg, std::int64_t seconds);

}  // namespace velkin
