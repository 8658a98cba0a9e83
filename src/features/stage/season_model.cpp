/*
 * Works out the season, the solar term and the room's microclimate for a moment, as JSON built
 * from fixed tables and date arithmetic. The moment becomes a town date and minute; the date
 * selects the running and next terms, and the season selects the microclimate row and the seasonal
 * lines. resolveStageSeasonPulse adds a stored neighbourhood document: it may supply the season
 * override first, then lay its own ecology values over the finished pulse.
 * enrichWeatherWithSeasonPulse copies a few results into a weather object. The functions here keep
 * no state between calls.
 */
#include "features/stage/season_model.h"

#include "common/text.h"
#include "features/stage/season_tables.h"
#include "features/stage/stage_lookup.h"

#include <cmath>
#include <cstdio>

namespace velkin {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// A fixed offset: the host's time zone and daylight saving play no part in dates or minutes here.
constexpr std::chrono::hours kTownOffset{8};

// A moment in the town's zone: its calendar date and its minute of the day.
struct TownTime {
  year_month_day date;
  int minuteOfDay;
};

TownTime townTime(StageMoment t) {
  // A default-constructed moment stands for the present, so the epoch itself cannot be asked for.
  if (t == StageMoment{}) t = std::chrono::system_clock::now();
  // The offset is added before the day is cut off, so the date changes at town midnight: 16:30 UTC
  // becomes minute 30 of the next day.
  const auto local = std::chrono::floor<std::chrono::minutes>(t) + kTownOffset;
  const auto day = std::chrono::floor<days>(local);
  return {year_month_day(day), static_cast<int>((local - day).count())};
}

int yearOf(const year_month_day& d) { return static_cast<int>(d.year()); }
int monthOf(const year_month_day& d) { return static_cast<int>(static_cast<unsigned>(d.month())); }

// A year and term without a row need no adjustment, hence 0.
int correction(int year, int termIdx) {
  for (const SolarTermCorrection& c : v05SolarTermCorrections) {
    if (c.year == year && c.termIdx == termIdx) return c.days;
  }
  return 0;
}

// C++ division rounds toward zero; this rounds down. For -1 and 4 the quotient is 0 with a
// remainder and differing signs, so the result is -1.
int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// termIdx must be 0 to 23, since it indexes the table unchecked. The day comes back between 1 and
// 28, so the date exists in each month.
year_month_day termDate(int year, int termIdx) {
  const int month = v05SolarTermTable[static_cast<std::size_t>(termIdx)].month;
  return year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(solarTermDayOfMonthGo(year, termIdx))));
}

std::string dateText(const year_month_day& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", yearOf(d), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

int daysBetween(const year_month_day& from, const year_month_day& to) {
  return static_cast<int>((sys_days(to) - sys_days(from)).count());
}

std::string calendarSeason(int month) {
  if (month >= 3 && month <= 5) return "spring";
  if (month >= 6 && month <= 8) return "summer";
  if (month >= 9 && month <= 11) return "autumn";
  return "winter";
}

// An unknown season falls back to the last row, so a reference can always be returned; the table
// must not be empty.
const SeasonMicroclimateDef& microclimateOf(std::string_view season) {
  for (const SeasonMicroclimateDef& def : v05SeasonMicroclimates) {
    if (def.season == season) return def;
  }
  return v05SeasonMicroclimates.back();
}

std::size_t seasonColumn(std::string_view season) {
  for (std::size_t i = 0; i < kSeasonOrder.size(); ++i) {
    if (kSeasonOrder[i] == season) return i;
  }
  return kSeasonOrder.size() - 1;
}

// Each month m owns terms 2m-2 and 2m-1, so March has 4 and 5. Today falls before the first,
// between the two, or on or after the second, and that decides which term is running and which
// comes next.
Json solarTermDocument(const year_month_day& today) {
  const int y = yearOf(today);
  const int m = monthOf(today);
  const int a = 2 * m - 2;
  const int b = 2 * m - 1;
  int current = 0, next = 0;
  year_month_day currentDate = today, nextDate = today;
  if (sys_days(today) < sys_days(termDate(y, a))) {
    // The running term began last month. In early January that is term 23, dated in the previous
    // year; without the year step the days since it would be negative.
    current = a == 0 ? 23 : a - 1;
    currentDate = termDate(m == 1 ? y - 1 : y, current);
    next = a;
    nextDate = termDate(y, a);
  } else if (sys_days(today) < sys_days(termDate(y, b))) {
    current = a;
    currentDate = termDate(y, a);
    next = b;
    nextDate = termDate(y, b);
  } else {
    current = b;
    currentDate = termDate(y, b);
    // The next term opens the following month. For December 24 % 24 gives term 0, dated in the
    // next year.
    next = (2 * m) % 24;
    nextDate = termDate(m == 12 ? y + 1 : y, next);
  }
  const SolarTermRow& cur = v05SolarTermTable[static_cast<std::size_t>(current)];
  const SolarTermRow& nxt = v05SolarTermTable[static_cast<std::size_t>(next)];
  const int since = daysBetween(currentDate, today);
  return {{"solar_term_idx", current},
          {"term_id", cur.termId},
          {"term_name_cn", cur.nameCN},
          {"solar_season", cur.season},
          {"term_date", dateText(currentDate)},
          {"is_term_day", since == 0},
          {"days_since_term", since},
          {"next_term_idx", next},
          {"next_term_id", nxt.termId},
          {"next_term_name_cn", nxt.nameCN},
          {"next_term_date", dateText(nextDate)},
          {"days_until_next_term", daysBetween(today, nextDate)},
          {"phenology_note_cn", cur.phenologyCN}};
}

Json microclimateDocument(const SeasonMicroclimateDef& def, int minute) {
  // Daylight includes the sunrise minute and excludes the sunset minute. Dusk overlaps it: with
  // sunset at 1080, daylight ends after 1079 while dusk runs from 1020 to 1124.
  return {{"sunlight_window", def.sunlightWindow},
          {"sunrise_min", def.sunriseMin},
          {"sunset_min", def.sunsetMin},
          {"is_daylight_now", def.sunriseMin <= minute && minute < def.sunsetMin},
          {"is_early_dusk_now", def.sunsetMin - 60 <= minute && minute < def.sunsetMin + 45},
          {"sun_arc", def.sunArc},
          {"ambient_temp_base_c", def.ambientTempBaseC},
          {"indoor_window_temp_shift_c", def.indoorWindowTempShiftC},
          {"tea_cooling_multiplier", def.teaCoolingMultiplier},
          {"frost_ease", def.frostEase},
          {"frost_temp_threshold_c", def.frostTempThresholdC},
          {"frost_melt_multiplier", def.frostMeltMultiplier},
          {"soundscape_palette", def.soundscapePalette},
          {"sound_hint_cn", def.soundHintCN},
          {"window_motif", def.windowMotif},
          {"blank_grove_tone_cn", def.blankGroveToneCN},
          {"diner_seasonal_special_cn", def.dinerSeasonalSpecialCN}};
}

// Takes one line per regular from the season's column, so the lines in v05RegularSeasonalTweaks
// must follow the order of kSeasonOrder.
Json regularTweaks(std::string_view season) {
  Json tweaks = Json::object();
  const std::size_t column = seasonColumn(season);
  for (const RegularSeasonalTweak& row : v05RegularSeasonalTweaks) tweaks[std::string(row.regular)] = row.lines[column];
  return tweaks;
}

// On the term day the cue names the term as today's with a hint for the season; on other days it
// counts down to the next term. It reads the finished term document, so that must be complete
// first.
std::string contextCue(const Json& term, const SeasonMicroclimateDef& def, std::string_view season) {
  const std::string name = stageStr(&term, {"term_name_cn"});
  std::string cue;
  if (stageFlag(&term, {"is_term_day"}).value_or(false)) {
    const char* hint = season == "winter" ? "茶凉略快" : season == "summer" ? "白昼偏长" : "日照平稳";
    cue = "时令:今日" + name + "·" + std::string(def.labelCN) + "(" + std::string(def.sunlightWindow) + "日照," + hint +
          ")";
  } else {
    const std::int64_t until = stageNumber(&term, {"days_until_next_term"}).value_or(0);
    cue = "时令:" + name + "后·" + std::string(def.labelCN) + "(" + std::string(def.sunlightWindow) + "日照,离" +
          stageStr(&term, {"next_term_name_cn"}) + std::to_string(until) + "天)";
  }
  return truncateRunes(trimSpace(cue), 56);
}

// eco's solar-term values over the pulse's, each only when it is of the right kind.
void layEcoSolarTerm(Json& term, const Json& eco) {
  // The index is kept within the 24 terms; a value such as 24 is ignored and the calculated one
  // stays.
  if (const auto idx = stageNumber(&eco, {"solar_term_idx"}); idx && *idx >= 0 && *idx <= 23) {
    term["solar_term_idx"] = *idx;
  }
  for (const char* key : {"term_id", "term_name_cn", "solar_season", "term_date", "next_term_id",
                          "next_term_name_cn", "next_term_date", "phenology_note_cn"}) {
    // Empty or missing text never blanks out a calculated value.
    if (const std::string text = stageStr(&eco, {key}); !text.empty()) term[key] = text;
  }
  if (const auto flag = stageFlag(&eco, {"is_term_day"})) term["is_term_day"] = *flag;
  for (const char* key : {"days_until_next_term", "days_since_term"}) {
    if (const auto n = stageNumber(&eco, {key}); n && *n >= 0) term[key] = *n;
  }
}

// Only these three values can be replaced; the sunrise, sunset and frost figures stay those of the
// season's row.
void layEcoMicroclimate(Json& microclimate, const Json& eco) {
  for (const char* key : {"soundscape_palette", "window_motif"}) {
    if (const std::string text = stageStr(&eco, {key}); !text.empty()) microclimate[key] = text;
  }
  const auto tea = eco.find("tea_cooling_multiplier");
  if (tea != eco.end() && tea->is_number()) {
    const double value = tea->get<double>();
    // Both bounds are exclusive, so 0.1 and 5 themselves are ignored and the table's multiplier
    // stays.
    if (value > 0.1 && value < 5) microclimate["tea_cooling_multiplier"] = value;
  }
}

}  // namespace

// Estimates the term's day from the year within its century: 0.2422 days of drift a year plus the
// term's constant, less the leap days so far. With a constant of 4.0, year 24 and a term from
// index 4 up, 5.8128 + 4.0 truncates to 9, less 6 leaves day 3. A row in the corrections table
// shifts the result by whole days.
int solarTermDayOfMonthGo(int year, int termIdx) {
  if (termIdx < 0 || termIdx > 23) return 1;
  const SolarTermRow& row = v05SolarTermTable[static_cast<std::size_t>(termIdx)];
  const double c = year >= 1900 && year <= 1999 ? row.c1900 : row.c2000;
  // The remainder of a negative year is negative, so it is lifted into 0 to 99.
  int y = year % 100;
  if (y < 0) y += 100;
  // Terms 0 to 3 fall in January and February, before a leap day, so that year's own leap day must
  // not be counted yet.
  const int a = termIdx < 4 ? 1 : 0;
  // For year 0 of a century and an early term this divides -1 by 4. Rounding down gives -1, which
  // adds a day; plain division would give 0.
  const int l = floorDiv(y - a, 4);
  const int day = correction(year, termIdx) + static_cast<int>(std::trunc(y * 0.2422 + c)) - l;
  // Keeps the day valid for termDate even in February.
  return day <= 0 ? 1 : day > 28 ? 28 : day;
}

// The empty string means no recognised season, and callers test for it to move on to their next
// source. " Fall " becomes "autumn".
std::string normalizeSeasonCodeGo(std::string_view s) {
  const std::string code = toLowerUnicode(trimSpace(s));
  if (code == "spring" || code == "summer" || code == "autumn" || code == "winter") return code;
  return code == "fall" ? "autumn" : "";
}

Json resolveSolarTermGo(StageMoment t) { return solarTermDocument(townTime(t).date); }

Json computeSeasonSolarPulseGo(StageMoment t, std::string_view seasonOverride, std::string_view weather) {
  const TownTime now = townTime(t);
  const std::string byMonth = calendarSeason(monthOf(now.date));
  Json term = solarTermDocument(now.date);
  std::string season = normalizeSeasonCodeGo(seasonOverride);
  const char* source = "world_state_override";
  // Without a usable override the running term's season is taken, and the month's only if the term
  // row names none. The two can differ, so the month's season is also reported separately as
  // calendar_season.
  if (season.empty()) {
    season = normalizeSeasonCodeGo(stageStr(&term, {"solar_season"}));
    if (season.empty()) season = byMonth;
    source = "calendar_live";
  }
  const SeasonMicroclimateDef& def = microclimateOf(season);
  std::string weatherWord = toLowerUnicode(trimSpace(weather));
  if (weatherWord.empty()) weatherWord = "clear";
  // Built before the reply, because term is moved into it below.
  std::string cue = contextCue(term, def, season);
  return {{"schema_version", "world.v05.season_solar_pulse.v1"},
          {"season", season},
          {"season_label_cn", def.labelCN},
          {"season_source", source},
          {"calendar_season", byMonth},
          {"weather", std::move(weatherWord)},
          {"solar_term", std::move(term)},
          {"microclimate", microclimateDocument(def, now.minuteOfDay)},
          {"regular_seasonal_tweaks", regularTweaks(season)},
          {"compact_context_cue_cn", std::move(cue)},
          {"anti_chore_contract", {{"check_in_debt", false}, {"forced_greeting", false}, {"affection_points", false}}},
          {"llm_calls", 0},
          {"zero_write", true}};
}

// Tells a season someone stored from one that merely followed the calendar. The evidence is
// weighed in order: an explicit flag settles it either way, the environment's before the
// document's; then a calendar_live source or the lack of a known season says no. Only after that
// does a positive revision or an update time say yes.
bool isNeighborhoodSeasonPersisted(const Json* doc) {
  if (doc == nullptr || !doc->is_object()) return false;
  const Json* env = stageObject(doc, {"environment"});
  if (const auto flag = stageFlag(env, {"season_explicit"})) return *flag;
  if (const auto flag = stageFlag(doc, {"season_explicit"})) return *flag;
  if (equalFoldUnicode(stageStr(doc, {"season_source"}), "calendar_live") ||
      equalFoldUnicode(stageStr(env, {"season_source"}), "calendar_live")) {
    return false;
  }
  if (normalizeSeasonCodeGo(stageStr(doc, {"season"})).empty() &&
      normalizeSeasonCodeGo(stageStr(env, {"season"})).empty()) {
    return false;
  }
  if (const auto revision = stageNumber(doc, {"revision"}); revision && *revision > 0) return true;
  return !stageStr(env, {"updated_at"}).empty();
}

Json resolveStageSeasonPulse(StageMoment t, const Json* doc, std::string_view weather) {
  const Json* env = stageObject(doc, {"environment"});
  const Json* eco = stageObject(env, {"season_ecology"});
  // The environment's ecology wins; the document's own is looked at only when the environment has
  // none.
  if (eco == nullptr) eco = stageObject(doc, {"season_ecology"});
  std::string override;
  // A season that is not persisted is not used as an override, so the calendar keeps driving the
  // pulse.
  if (isNeighborhoodSeasonPersisted(doc)) {
    // The first recognised season wins, in the order document, environment, ecology; an unknown
    // word in one source does not stop the search.
    for (const Json* source : {doc, env, eco}) {
      override = normalizeSeasonCodeGo(stageStr(source, {"season"}));
      if (!override.empty()) break;
    }
  }
  Json pulse = computeSeasonSolarPulseGo(t, override, weather);
  if (eco == nullptr) return pulse;
  // The term values are laid over whatever season the ecology names, unlike the microclimate
  // below.
  if (stageObject(eco, {"solar_term"}) != nullptr && pulse["solar_term"].is_object()) {
    layEcoSolarTerm(pulse["solar_term"], *stageObject(eco, {"solar_term"}));
  }
  const std::string ecoSeason = normalizeSeasonCodeGo(stageStr(eco, {"season"}));
  // Ecology written for another season is kept out, so a winter sound palette does not end up in a
  // summer pulse. One that names no recognised season is taken as matching.
  if (ecoSeason.empty() || ecoSeason == pulse["season"].get<std::string>()) {
    layEcoMicroclimate(pulse["microclimate"], *eco);
  }
  return pulse;
}

// Changes weather in place and only where the pulse has a usable value; the rest of its members
// keep what they held.
void enrichWeatherWithSeasonPulse(Json& weather, const Json& pulse) {
  if (!weather.is_object() || !pulse.is_object()) return;
  if (const std::string season = stageStr(&pulse, {"season"}); !season.empty()) weather["season"] = season;
  const Json* term = stageObject(&pulse, {"solar_term"});
  if (const auto idx = stageNumber(term, {"solar_term_idx"})) weather["solar_term_idx"] = *idx;
  // Pairs of target and source: the term's texts get longer names in the weather object, where
  // they sit beside other members.
  const std::pair<const char*, const char*> termTexts[] = {{"solar_term_name_cn", "term_name_cn"},
                                                           {"solar_term_phenology_cn", "phenology_note_cn"}};
  for (const auto& [to, from] : termTexts) {
    if (const std::string text = stageStr(term, {from}); !text.empty()) weather[to] = text;
  }
  const Json* microclimate = stageObject(&pulse, {"microclimate"});
  for (const char* key : {"sunlight_window", "soundscape_palette", "window_motif"}) {
    if (const std::string text = stageStr(microclimate, {key}); !text.empty()) weather[key] = text;
  }
  if (microclimate != nullptr) {
    const auto tea = microclimate->find("tea_cooling_multiplier");
    if (tea != microclimate->end() && tea->is_number()) weather["tea_cooling_multiplier"] = tea->get<double>();
  }
}

// The first match wins, so the order matters: "rain clouds" gives 1 because cloud is tested before
// rain, and "rain and snow" gives 2. Clear, sunny and overcast must be the whole word, so "mostly
// sunny" goes to the fallback.
int shortwaveWeatherIdxGo(std::string_view weather, int fallback) {
  const std::string w = toLowerUnicode(trimSpace(weather));
  const auto has = [&w](std::string_view part) { return w.find(part) != std::string::npos; };
  if (w == "clear" || w == "sunny") return 0;
  if (has("cloud") || w == "overcast") return 1;
  if (has("rain") || has("drizzle") || has("shower")) return 2;
  if (has("snow") || has("fog") || has("mist")) return 3;
  // Brings a larger fallback back into the four indices: 6 becomes 2.
  return fallback % 4;
}

}  // namespace velkin
