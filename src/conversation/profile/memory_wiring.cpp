/*
 * Loads and stores the recall window and its gate. ReadWiring starts from the defaults and
 * overwrites a field when its key holds a usable value, so one bad value does not discard the
 * other. WriteWiring changes the object inside the update callback. The clamp applies to writes
 * alone: a window read from the file may lie outside those limits.
 */
#include "conversation/profile/memory_wiring.h"

#include "common/json.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace velkin {

namespace {

constexpr std::string_view kWiringName = "memory-wiring.json";

// A positive number as whole seconds (a fraction cut off, anything beyond the range as its
// largest value); whole numbers are taken exactly, not through a double.
std::optional<std::int64_t> positiveWholeSeconds(const Json& value) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // Must come before the signed branch, because is_number_integer is also true for unsigned
  // values: 2^63 read as int64 would turn negative and be dropped instead of becoming kLargest.
  if (value.is_number_unsigned()) {
    const std::uint64_t seconds = value.get<std::uint64_t>();
    if (seconds == 0) return std::nullopt;
    return seconds > static_cast<std::uint64_t>(kLargest) ? kLargest : static_cast<std::int64_t>(seconds);
  }
  if (value.is_number_integer()) {
    const std::int64_t seconds = value.get<std::int64_t>();
    return seconds > 0 ? std::optional<std::int64_t>(seconds) : std::nullopt;
  }
  if (!value.is_number()) return std::nullopt;
  const double seconds = value.get<double>();
  // Written as a negation so that NaN, which fails every comparison, is rejected too.
  if (!(seconds > 0)) return std::nullopt;
  // As a double, kLargest rounds up to 2^63, so >= catches each value whose cast would overflow;
  // 90.7 becomes 90.
  return seconds >= static_cast<double>(kLargest) ? kLargest : static_cast<std::int64_t>(std::trunc(seconds));
}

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
  if (const auto window = obj.find("resolver_anchor_window_seconds"); window != obj.end()) {
    if (const std::optional<std::int64_t> seconds = positiveWholeSeconds(*window)) wiring.windowSeconds = *seconds;
  }
  return wiring;
}

Status WriteWiring(WslHost& host, const Config& cfg, std::int64_t seconds) {
  return updateProfileObject(host, wiringPath(host, cfg), kWiringName, [&](Json& obj) {
    obj["resolver_anchor_window_seconds"] = std::clamp(seconds, kMinRecallWindowSeconds, kMaxRecallWindowSeconds);
    // Added only when absent, so a gate stored as false stays false.
    if (!obj.contains("resolver_live_text_gate")) obj["resolver_live_text_gate"] = true;
  });
}

}  // namespace velkin
