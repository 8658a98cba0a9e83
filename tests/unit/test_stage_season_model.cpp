// The season and solar-term model as tables of the town calendar's edge cases, and one sweep over
// every day of 1990-2060.
#include "features/stage/season_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace velkin {
namespace {

using namespace std::chrono;

// A moment given as the town's local time (UTC+8).
StageMoment townMoment(int y, unsigned m, unsigned d, int hour = 12, int minute = 0) {
  // The local time is built as if it were UTC and then moved back 8 hours: noon becomes 04:00 UTC
  // on the same date, while a local hour below 8 lands on the UTC day before.
  return sys_days(year(y) / month(m) / day(d)) + hours(hour) + minutes(minute) - hours(8);
}

// One moment and the two terms around it. sinceTerm and untilNext are whole town days to the two
// dates, so they must agree with them: from 2026-02-18 to 2026-03-05 is 10 + 5 = 15.
struct TermCase {
  const char* name;
  StageMoment moment;
  const char* termId;
  const char* termDate;
  int sinceTerm;
  const char* nextId;
  const char* nextDate;
  int untilNext;
};

TEST(StageSeasonModel, CurrentAndNextTermAcrossTheCalendarsEdges) {
  // The rows sit where a date can slip by a day or a year. Early January still belongs to a term
  // of the previous December, and late December points to a term of the next January. In the last
  // row, 23:30 UTC on 17 February plus 8 hours is 07:30 on the 18th in the town, so the term day
  // has already begun.
  const TermCase cases[] = {
      {"2026's yushui is a day early", townMoment(2026, 2, 18), "yushui", "2026-02-18", 0, "jingzhe", "2026-03-05", 15},
      {"new year's day is still dongzhi", townMoment(2025, 1, 1), "dongzhi", "2024-12-21", 11, "xiaohan", "2025-01-05",
       4},
      {"the year's last day points into the next", townMoment(2026, 12, 31), "dongzhi", "2026-12-22", 9, "xiaohan",
       "2027-01-05", 5},
      {"1999 uses the 1900s coefficients, 2000 has L = -1", townMoment(2000, 1, 5), "dongzhi", "1999-12-22", 14,
       "xiaohan", "2000-01-06", 1},
      {"2021's dongzhi is a day early", townMoment(2021, 12, 21), "dongzhi", "2021-12-21", 0, "xiaohan", "2022-01-05",
       15},
      {"the day before it is still daxue", townMoment(2021, 12, 20), "daxue", "2021-12-07", 13, "dongzhi",
       "2021-12-21", 1},
      {"23:30 UTC is the next day in the town", sys_days(year(2026) / 2 / 17) + hours(23) + minutes(30), "yushui",
       "2026-02-18", 0, "jingzhe", "2026-03-05", 15},
  };
  for (const TermCase& c : cases) {
    const Json term = resolveSolarTermGo(c.moment);
    EXPECT_EQ(term["term_id"], c.termId) << c.name;
    EXPECT_EQ(term["term_date"], c.termDate) << c.name;
    EXPECT_EQ(term["days_since_term"], c.sinceTerm) << c.name;
    EXPECT_EQ(term["is_term_day"], c.sinceTerm == 0) << c.name;
    EXPECT_EQ(term["next_term_id"], c.nextId) << c.name;
    EXPECT_EQ(term["next_term_date"], c.nextDate) << c.name;
    EXPECT_EQ(term["days_until_next_term"], c.untilNext) << c.name;
  }
  // Index 0 is xiaohan, and 6 agrees with the 2000-01-06 of the table above. The valid indexes run
  // from 0 to 23; 24 and -1 lie just outside on either side and answer 1.
  EXPECT_EQ(solarTermDayOfMonthGo(2000, 0), 6);
  EXPECT_EQ(solarTermDayOfMonthGo(2026, 24), 1);
  EXPECT_EQ(solarTermDayOfMonthGo(2026, -1), 1);
}

// The tables above pin single dates; this sweep checks that the results agree with one another on
// each day, without a list of expected dates.
TEST(StageSeasonModel, EveryDayLiesBetweenItsTermAndTheNext) {
  const sys_days first = year(1990) / 1 / 1;
  const sys_days last = year(2060) / 12 / 31;
  // Reads the text by fixed positions, so it relies on the form YYYY-MM-DD with zero padding:
  // characters 0-3, 5-6 and 8-9.
  const auto date = [](const Json& text) {
    const std::string s = text.get<std::string>();
    return sys_days(year(std::stoi(s.substr(0, 4))) / std::stoi(s.substr(5, 2)) / std::stoi(s.substr(8, 2)));
  };
  int failures = 0;
  // The loop stops after five failures, so one broken rule does not fill the log with thousands of
  // days.
  for (sys_days d = first; d <= last && failures < 5; d += days(1)) {
    // At 04:00 UTC the UTC date and the town's date are the same, which is what allows d to be
    // compared directly with the returned dates.
    const Json term = resolveSolarTermGo(d + hours(4));  // noon in the town
    const sys_days termDay = date(term["term_date"]);
    const sys_days nextDay = date(term["next_term_date"]);
    const int idx = term["solar_term_idx"].get<int>();
    // The range is half open: a term's own day belongs to it, and the next term's day does not.
    // The index wraps, so 23 is followed by (23 + 1) % 24 = 0. The day of the month is looked up
    // with the term's year and not d's, because on 2025-01-01 the current term dates from 2024.
    const bool holds = termDay <= d && d < nextDay && term["next_term_idx"] == (idx + 1) % 24 &&
                       term["days_since_term"] == (d - termDay).count() &&
                       term["days_until_next_term"] == (nextDay - d).count() &&
                       static_cast<unsigned>(year_month_day(termDay).day()) ==
                           static_cast<unsigned>(solarTermDayOfMonthGo(int(year_month_day(termDay).year()), idx));
    if (!holds) {
      ++failures;
      ADD_FAILURE() << (d - first).count() << " days after 1990-01-01: " << term.dump();
    }
  }
}

TEST(StageSeasonModel, PulseSeasonCueAndLight) {
  const Json yushui = computeSeasonSolarPulseGo(townMoment(2026, 2, 18), "", "");
  // The two seasons may differ on one date: on 18 February season has already turned to spring
  // while calendar_season is still winter.
  EXPECT_EQ(yushui["season"], "spring");
  EXPECT_EQ(yushui["calendar_season"], "winter");
  EXPECT_EQ(yushui["season_source"], "calendar_live");
  EXPECT_EQ(yushui["weather"], "clear");
  // On the term's own day the cue says so and gives no countdown. Eleven days after dongzhi, in
  // the check further down, it says "after" the term and counts the 4 days to the next one.
  EXPECT_EQ(yushui["compact_context_cue_cn"], "时令:今日雨水·春日(06:30-18:00日照,日照平稳)");
  EXPECT_EQ(yushui["regular_seasonal_tweaks"]["keeper_he"], "渡口木亭泡上明前新茶");
  EXPECT_EQ(yushui["microclimate"]["tea_cooling_multiplier"], 1.0);
  EXPECT_EQ(yushui["schema_version"], "world.v05.season_solar_pulse.v1");
  EXPECT_EQ(computeSeasonSolarPulseGo(townMoment(2025, 1, 1), "", " Light RAIN ")["compact_context_cue_cn"],
            "时令:冬至后·冬景(07:45-16:30日照,离小寒4天)");
  // The weather word is trimmed and lowercased before it is stored.
  EXPECT_EQ(computeSeasonSolarPulseGo(townMoment(2025, 1, 1), "", " Light RAIN ")["weather"], "light rain");

  struct Override {
    const char* word;
    const char* season;
    const char* source;
  };
  // The date is in spring, so autumn and winter can only come from the word. "Fall" is accepted as
  // autumn, and case and padding do not matter. An unknown word leaves the calendar's season in
  // place, and season_source tells which of the two was used.
  for (const Override& o : {Override{"Fall", "autumn", "world_state_override"},
                            Override{" WINTER ", "winter", "world_state_override"},
                            Override{"monsoon", "spring", "calendar_live"}}) {
    const Json pulse = computeSeasonSolarPulseGo(townMoment(2026, 4, 10), o.word, "");
    EXPECT_EQ(pulse["season"], o.season) << o.word;
    EXPECT_EQ(pulse["season_source"], o.source) << o.word;
  }

  // Minutes are counted from local midnight, so 390 is 06:30 and 1080 is 18:00.
  struct Minute {
    int minute;
    bool daylight;
    bool dusk;
  };
  // Pairs on either side of each limit show two half-open ranges: daylight from 390 up to but not
  // including 1080, and dusk from 1020 up to 1125. They overlap from 1020 to 1079, where both
  // flags are true.
  for (const Minute& m : {Minute{389, false, false}, Minute{390, true, false}, Minute{1019, true, false},
                          Minute{1020, true, true}, Minute{1079, true, true}, Minute{1080, false, true},
                          Minute{1124, false, true}, Minute{1125, false, false}}) {
    // The quotient and remainder by 60 give the clock time: 389 becomes 06:29, one minute before
    // the light begins.
    const Json spring = computeSeasonSolarPulseGo(townMoment(2026, 4, 10, m.minute / 60, m.minute % 60), "", "");
    EXPECT_EQ(spring["microclimate"]["is_daylight_now"], m.daylight) << m.minute;
    EXPECT_EQ(spring["microclimate"]["is_early_dusk_now"], m.dusk) << m.minute;
  }
}

TEST(StageSeasonModel, PersistedSeasonRules) {
  struct Case {
    const char* name;
    Json doc;
    bool persisted;
  };
  // The rows show an order of precedence. An explicit flag decides first, with the environment's
  // ahead of the top-level one, and false counts as a decision even beside a season and a
  // revision. Without a flag, calendar_live means not persisted. What remains needs a known season
  // word together with a revision or an update time. A revision of 0.5 is cut to 0 and does not
  // count.
  const Case cases[] = {
      {"no document", nullptr, false},
      {"the environment's flag wins", {{"season_explicit", false}, {"environment", {{"season_explicit", true}}}}, true},
      {"a top-level flag", {{"season_explicit", false}, {"season", "summer"}, {"revision", 4}}, false},
      {"calendar_live in any case", {{"season_source", "Calendar_Live"}, {"season", "summer"}, {"revision", 3}}, false},
      {"calendar_live under environment", {{"season", "summer"}, {"revision", 3}, {"environment", {{"season_source", " calendar_live "}}}},
       false},
      {"a flag overrides calendar_live", {{"season_source", "Calendar_Live"}, {"season_explicit", true}}, true},
      {"a season without revision or update", {{"season", "summer"}}, false},
      {"a revision", {{"season", "Summer"}, {"revision", 2}}, true},
      {"a revision cut to 0", {{"season", "summer"}, {"revision", 0.5}}, false},
      {"an environment that was updated", {{"environment", {{"season", "Fall"}, {"updated_at", "2026-09-01"}}}}, true},
      {"a revision but no season", {{"revision", 5}}, false},
      {"no season word", {{"season", "monsoon"}, {"revision", 5}}, false},
  };
  for (const Case& c : cases) {
    // A null row is passed as a null pointer, so the function sees no document at all and not a
    // document holding null.
    EXPECT_EQ(isNeighborhoodSeasonPersisted(c.doc.is_null() ? nullptr : &c.doc), c.persisted) << c.name;
  }
}

TEST(StageSeasonModel, NeighbourhoodEcologyOverTheCalendar) {
  const StageMoment summer = townMoment(2026, 7, 1);
  struct Tea {
    const char* name;
    Json eco;
    double tea;
  };
  // The calendar's summer value is 0.78, so that number means the stored multiplier was refused.
  // 4.9 is accepted and 5 is not. An accepted value also needs an ecology season that is blank or
  // matches the current one in any case.
  const Tea teas[] = {
      {"0.1 is too low", {{"tea_cooling_multiplier", 0.1}}, 0.78},
      {"5 is too high", {{"tea_cooling_multiplier", 5}}, 0.78},
      {"4.9 with a blank season", {{"tea_cooling_multiplier", 4.9}, {"season", " "}}, 4.9},
      {"4.9 in another season", {{"tea_cooling_multiplier", 4.9}, {"season", "winter"}}, 0.78},
      {"4.9 in the same season", {{"tea_cooling_multiplier", 4.9}, {"season", "Summer"}}, 4.9},
  };
  for (const Tea& t : teas) {
    const Json doc = {{"environment", {{"season_ecology", t.eco}}}};
    EXPECT_EQ(resolveStageSeasonPulse(summer, &doc, "")["microclimate"]["tea_cooling_multiplier"], t.tea) << t.name;
  }

  // The document overrides a July date with winter and mixes usable term members with unusable
  // ones, so the checks below show which are taken over and which are replaced by the calendar's.
  const Json doc = {{"season", "winter"},
                    {"season_explicit", true},
                    {"season_ecology",
                     {{"window_motif", " frost_glass "},
                      {"solar_term",
                       {{"solar_term_idx", 30},
                        {"term_name_cn", " 自定节气 "},
                        {"days_since_term", 2.7},
                        {"days_until_next_term", -1},
                        {"is_term_day", "yes"}}}}}};
  const Json pulse = resolveStageSeasonPulse(summer, &doc, "Sunny");
  EXPECT_EQ(pulse["season"], "winter");
  EXPECT_EQ(pulse["season_source"], "world_state_override");
  EXPECT_EQ(pulse["calendar_season"], "summer");
  EXPECT_EQ(pulse["microclimate"]["window_motif"], "frost_glass");
  // The multiplier follows the overriding season: winter's 1.45 and not the 0.78 of the date's own
  // summer.
  EXPECT_EQ(pulse["microclimate"]["tea_cooling_multiplier"], 1.45);
  const Json& term = pulse["solar_term"];
  // The term still follows the date. An index of 30 is out of range and gives way to 11, while the
  // stored name is taken over trimmed.
  EXPECT_EQ(term["term_id"], "xiazhi");
  EXPECT_EQ(term["solar_term_idx"], 11);
  EXPECT_EQ(term["term_name_cn"], "自定节气");
  // 2.7 is cut to 2, but the negative countdown is refused and the calendar's own stays.
  EXPECT_EQ(term["days_since_term"], 2);
  EXPECT_EQ(term["days_until_next_term"], resolveSolarTermGo(summer)["days_until_next_term"]);
  // The text "yes" is no boolean, so it cannot make this a term day.
  EXPECT_EQ(term["is_term_day"], false);

  Json weather = {{"weather", "sunny"}};
  enrichWeatherWithSeasonPulse(weather, pulse);
  // Comparing the whole object also shows that nothing else is added. The extra parentheses are
  // needed because the preprocessor splits macro arguments at commas inside braces.
  EXPECT_EQ(weather, (Json{{"weather", "sunny"},
                           {"season", "winter"},
                           {"solar_term_idx", 11},
                           {"solar_term_name_cn", "自定节气"},
                           {"solar_term_phenology_cn", "白昼最长，晚上七点半天边还留着暮光"},
                           {"sunlight_window", "07:45-16:30"},
                           {"soundscape_palette", "winter_muffled_glass_hum"},
                           {"window_motif", "frost_glass"},
                           {"tea_cooling_multiplier", 1.45}}));
  // A null weather has to stay null; enrichment must not turn it into an object that holds only
  // season data.
  Json none = nullptr;
  enrichWeatherWithSeasonPulse(none, pulse);
  EXPECT_TRUE(none.is_null());
}

TEST(StageSeasonModel, ShortwaveWeatherIndex) {
  struct Case {
    const char* weather;
    int fallback;
    int idx;
  };
  // A recognised word ignores the fallback: "Sunny" with 3 gives 0. For other words the results
  // fit the remainder by 4, one value for each of the indexes 0 to 3: 13 gives 1 and 8 gives 0. In
  // C++ the remainder keeps the sign of the dividend, so -5 gives -1 and callers can receive a
  // negative index.
  for (const Case& c : {Case{" Light Rain ", 0, 2}, Case{"overcast", 0, 1}, Case{"Sunny", 3, 0},
                        Case{"partly cloudy", 0, 1}, Case{"sea fog", 0, 3}, Case{"hail", 13, 1},
                        Case{"hail", -5, -1}, Case{"", 8, 0}}) {
    EXPECT_EQ(shortwaveWeatherIdxGo(c.weather, c.fallback), c.idx) << c.weather << " " << c.fallback;
  }
}

}  // namespace
}  // namespace velkin
