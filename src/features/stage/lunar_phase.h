// The moon over the room stage: the fraction of the synodic month (29.530588853 days) elapsed
// since the reference new moon of 2000-01-06 18:14:00 UTC, counted in whole Unix seconds and
// rounded to 3 decimals (halves away from zero), and whether moonlight may fall on the floor:
// local hours 20:00 to 04:59.
#pragma once

#include "common/clock.h"
#include "common/json.h"

namespace velkin {

double lunarCycleFraction(SystemTime now);
bool isFloorMoonbeamNight(SystemTime now);

// {cycle, floor_moonbeam_night}
Json lunarPhaseJson(SystemTime now);

}  // namespace velkin
