/*
 * Reads and updates two resolver settings in a JSON object of the profile. Reading is tolerant: an
 * unreadable file, or a key of the wrong type, leaves that setting at its default. Writing clamps
 * the window, while reading does not apply those limits.
 */
#include "backend/memory_wiring.h"

#include "platform/profile_file.h"
#include "platform/wsl_host.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velkin {

namespace {

constexpr std::string_view kWiringName = "memory-wiring.json";

}  // namespace

std::string wiringPath(const WslHost& host, const Config& cfg) {
  return profileFile(host, cfg, "tavik/state/config/memory-wiring.json");
}

MemoryWiring ReadWiring(WslHost& host, const Config& cfg) {
  MemoryWiring wiring;
  const Result<Json> read = readProfileObject(host, wiringPath(host, cfg), kWiringName);
  if (!read.ok()) return wiring;
  const Json& obj = *read;
  if (const auto gate = obj.find("resolver_live_text_gate"); gate != obj.end() && gate->is_boolean()) {
    wiring.liveTextGate = gate->get<bool>();
  }
  if (const auto window = obj.find("resolver_anchor_window_seconds"); window != obj.end() && window->is_number()) {
    const double seconds = window->get<double>();
    if (seconds > 0) {
      // As a double this limit rounds up to 2^63, which no int64 holds, so >= must catch it before
      // the cast. Smaller values lose their fraction: 90.7 becomes 90.
      constexpr auto kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
      wiring.windowSeconds = seconds >= kMax ? std::numeric_limits<std::int64_t>::max()
                                             : static_cast<std::int64_t>(std::trunc(seconds));
    }
  }
  return wiring;
}

Status WriteWiring(WslHost& host, const Config& cfg, std::int64_t seconds) {
  return updateProfileObject(host, wiringPath(host, cfg), kWiringName, [&](Json& obj) {
    obj["resolver_anchor_window_seconds"] = std::clamp(seconds, kMinRecallWindowSeconds, kMaxRecallWindowSeconds);
    // Added only when absent, so a gate already set to false survives a change of the window.
    if (!obj.contains("resolver_live_text_gate")) obj["resolver_live_text_gate"] = true;
  });
}

}  // namespace velkin
