// Time texts used in logs and replies. All use the local zone unless they say UTC.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

using SystemTime = std::chrono::system_clock::time_point;
// A moment in microseconds, so that every four-digit year fits (the zero time included).
using WideTime = std::chrono::sys_time<std::chrono::microseconds>;

// RFC 3339 with whole seconds and the local offset ("2026-12-14T21:05:00+08:00"; "Z" for UTC).
std::string rfc3339Local(SystemTime t);
// The zero time of the replies: "0001-01-01T00:00:00Z".
inline constexpr char kZeroTimeRFC3339[] = "0001-01-01T00:00:00Z";
// The moment an RFC 3339 text names: "YYYY-MM-DDTHH:MM:SS", an optional fraction of a second
// ("." and digits; beyond microseconds dropped), then "Z" or "+HH:MM"/"-HH:MM". Fails for
// anything else: other separators, missing parts, out-of-range fields or dates (a 30th of
// February, hour 24, second 60, offset hours beyond 23), blanks or trailing text.
std::optional<WideTime> parseRFC3339(std::string_view text);
// "2006-01-02 15:04:05" local.
std::string dashedLocalTime(SystemTime t);
// Unix milliseconds of the wall clock.
long long unixMillis(SystemTime t = std::chrono::system_clock::now());
// Unix nanoseconds of the wall clock.
long long unixNanos(SystemTime t = std::chrono::system_clock::now());
// Compact duration text as the logs show it: 25s, 1m30s, 1.5s, 250ms.
std::string compactDuration(std::chrono::milliseconds d);

}  // namespace velkin
