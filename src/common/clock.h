// Time texts used in logs and replies. All use the local zone unless they say UTC.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

using SystemTime = std::chrono::system_clock::time_point;

// The calendar fields of the moment in the local zone.
std::tm localTm(SystemTime t);
// RFC 3339 with whole seconds and the local offset ("2026-12-14T21:05:00+08:00"; "Z" for UTC).
std::string rfc3339Local(SystemTime t);
// RFC 3339 in UTC with whole seconds ("2026-12-14T13:05:00Z").
std::string rfc3339UTC(SystemTime t);
// The zero time of the replies: "0001-01-01T00:00:00Z".
inline constexpr char kZeroTimeRFC3339[] = "0001-01-01T00:00:00Z";
// "2006-01-02 15:04:05" local.
std::string dashedLocalTime(SystemTime t);
// "20060102-150405" local (ids and file names made from the clock).
std::string compactLocalTime(SystemTime t);
// The moment an RFC 3339 text names: "2006-01-02T15:04:05" with optional fractional seconds
// (any number of digits after "."), then "Z" or an offset "+hh:mm"/"-hh:mm". Fields out of range
// (month 13, 31 April, hour 24, second 60, offset hour 24), moments the clock cannot hold (before
// about 1678 or after about 2261: the zero time "0001-01-01T00:00:00Z") and any other form give
// nullopt.
std::optional<SystemTime> parseRFC3339(std::string_view text);
// Unix milliseconds of the wall clock.
long long unixMillis(SystemTime t = std::chrono::system_clock::now());
// Unix nanoseconds of the wall clock.
long long unixNanos(SystemTime t = std::chrono::system_clock::now());
// Compact duration text as the logs show it: 25s, 1m30s, 1.5s, 250ms.
std::string compactDuration(std::chrono::milliseconds d);

}  // namespace velkin
