// The town's calendar of the 24 solar terms and the season pulse of a day.
//
// Pure and stateless: the four tables are constant data, and every date is read in the town's
// fixed zone, UTC+8 ("CST", no daylight saving), by civil-date arithmetic (no time-zone database,
// no process locale). Each function takes the moment it works on; the zero moment
// (StageMoment{}) means now, so tests fix the moment and the routes pass the request's.
//
// The solar-term document (resolveSolarTermGo): solar_term_idx, term_id, term_name_cn,
// solar_season, term_date ("YYYY-MM-DD"), is_term_day, days_since_term, next_term_idx,
// next_term_id, next_term_name_cn, next_term_date, days_until_next_term, phenology_note_cn. The
// current term is the latest one on or before today, the next one follows it.
//
// The season pulse (computeSeasonSolarPulseGo, resolveStageSeasonPulse): schema_version
// "world.v05.season_solar_pulse.v1", season, season_label_cn, season_source ("world_state_override"
// or "calendar_live"), calendar_season (by month alone), weather ("clear" when none), solar_term,
// microclimate (the season's row with is_daylight_now and is_early_dusk_now computed),
// regular_seasonal_tweaks, compact_context_cue_cn (56 characters at most), anti_chore_contract,
// llm_calls 0, zero_write true. Without an override the season turns on the days of lichun, lixia,
// liqiu and lidong.
//
// Numbers read from a neighbourhood document follow the stage's rule (stage_lookup.h): an integer
// as it is, a floating value cut toward zero, saturating beyond the 64-bit range; the tea-cooling
// multiplier alone stays a floating value.
#pragma once

#include "common/json.h"

#include <chrono>
#include <string>
#include <string_view>

namespace velkin {

using StageMoment = std::chrono::system_clock::time_point;

// The day (1-28) on which term termIdx falls in year; 1 for an index outside 0..23.
int solarTermDayOfMonthGo(int year, int termIdx);

// "spring", "summer", "autumn" or "winter" (trimmed, any case; "fall" is "autumn"); else "".
std::string normalizeSeasonCodeGo(std::string_view s);

Json resolveSolarTermGo(StageMoment t);

// seasonOverride: a season word imposed by the caller ("" or a word that is no season: none).
Json computeSeasonSolarPulseGo(StageMoment t, std::string_view seasonOverride, std::string_view weather);

// Whether the neighbourhood document (nullptr: none) carries a season its service persisted.
bool isNeighborhoodSeasonPersisted(const Json* neighborhood);

// The pulse reconciled with the (already scrubbed) neighbourhood document: its persisted season
// wins over the calendar, and its season ecology's solar-term and microclimate values are laid
// over the computed ones.
Json resolveStageSeasonPulse(StageMoment t, const Json* neighborhood, std::string_view weather);

// Copies the pulse's season, term, light and sound values into the stage's weather object; does
// nothing unless both are objects.
void enrichWeatherWithSeasonPulse(Json& weather, const Json& pulse);

// The shortwave callsign's weather class: 0 clear, 1 cloudy, 2 rain, 3 snow or fog; otherwise the
// fallback modulo 4 (with the fallback's sign).
int shortwaveWeatherIdxGo(std::string_view weather, int fallback);

}  // namespace velkin
