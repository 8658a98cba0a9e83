/*
 * Derives the moon's place in its cycle from elapsed time alone, and the moonbeam flag from the
 * local hour alone; the JSON reply joins the two for one moment.
 */
#include "features/stage/lunar_phase.h"

#include <cmath>

namespace velkin {

namespace {

constexpr double kSynodicMonthDays = 29.530588853;
constexpr std::int64_t kReferenceNewMoonUnix = 947182440;  // 2000-01-06T18:14:00Z
constexpr double kSecondsPerDay = 86400.0;

}  // namespace

double lunarCycleFraction(SystemTime now) {
  const std::int64_t unixSeconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  const double days = static_cast<double>(unixSeconds - kReferenceNewMoonUnix) / kSecondsPerDay;
  // fmod keeps the sign of its dividend, so a moment one day before the reference gives -1, then
  // 28.53 after adding a month; the outer fmod brings sums of a month or more back into range.
  const double phase = std::fmod(std::fmod(days, kSynodicMonthDays) + kSynodicMonthDays, kSynodicMonthDays);
  // A phase of 29.52 days is 0.9996 of the month and rounds to 1.0, so the result runs from 0 to 1
  // inclusive.
  return std::round(phase / kSynodicMonthDays * 1000.0) / 1000.0;
}

bool isFloorMoonbeamNight(SystemTime now) {
  const int hour = localTm(now).tm_hour;
  return hour >= 20 || hour < 5;
}

Json lunarPhaseJson(SystemTime now) {
  return {{"cycle", lunarCycleFraction(now)}, {"floor_moonbeam_night", isFloorMoonbeamNight(now)}};
}

}  // namespace velkin
