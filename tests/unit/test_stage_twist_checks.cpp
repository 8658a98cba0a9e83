// The realism receipt, the room-skin check and the moon over the stage, as tables.
#include "features/stage/lunar_phase.h"
#include "features/stage/twist_checks.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velkin {
namespace {

using namespace std::chrono;

// Tries the scorecard at the top level first and turns to the one under data when the first gives
// nothing usable: a receipt of blanks, or a scorecard that is not an object. A number, a null, an
// empty document and an array all end in the empty string, so a caller sees one value for "no
// receipt".
TEST(StageTwistChecks, TheReceiptIsTakenTrimmedFromTheTopLevelElseFromData) {
  // Blanks around this text too, so the trimming is checked on the fallback path as well.
  const Json under = {{"antipuppet_scorecard", {{"plain_chinese_receipt", " 在 data 下 "}}}};
  const std::pair<Json, const char*> cases[] = {
      {{{"antipuppet_scorecard", {{"plain_chinese_receipt", "  顶层回执  "}}}, {"data", under}}, "顶层回执"},
      {{{"antipuppet_scorecard", {{"plain_chinese_receipt", "   "}}}, {"data", under}}, "在 data 下"},
      {{{"antipuppet_scorecard", "不是对象"}, {"data", under}}, "在 data 下"},
      {{{"antipuppet_scorecard", {{"plain_chinese_receipt", 3}}}}, ""},
      {{{"data", {{"antipuppet_scorecard", nullptr}}}}, ""},
      {Json::object(), ""},
      {Json::array(), ""},
  };
  for (const auto& [document, receipt] : cases) EXPECT_EQ(extractPlainChineseReceipt(&document), receipt) << document;
  // A null pointer is an accepted argument and reads like a document without a receipt.
  EXPECT_EQ(extractPlainChineseReceipt(nullptr), "");
}

// Markers are looked for before layers, and without regard to case: onLoad, SCRIPT and JavaScript:
// are caught although every layer is there. Layer names are matched with case and as bare text, so
// LAMP-GLOW counts as missing while a plain list of the five words passes.
TEST(StageTwistChecks, TheSkinCheckRefusesMarkersThenNamesTheFirstMissingLayer) {
  // The last layer is named by a class and not an id, which must count just the same.
  const std::string layers = R"(<g id="sky-outside"/><g id="window-glass"/><g id="room-base"/><g id="lamp-glow"/><g class="spots"/>)";
  const std::pair<std::string, SkinVerdict> cases[] = {
      {"<svg>" + layers + "</svg>", {true, "OK"}},
      {"<svg onLoad=\"x()\">" + layers + "</svg>", {false, "FORBIDDEN_SVG_SCRIPT_OR_EVENT"}},
      {"<svg>" + layers + "<SCRIPT>x()</SCRIPT></svg>", {false, "FORBIDDEN_SVG_SCRIPT_OR_EVENT"}},
      {"<svg>" + layers + "<a href=\"JavaScript:x()\"/></svg>", {false, "FORBIDDEN_SVG_SCRIPT_OR_EVENT"}},
      {"<svg>" + layers + "<foreignObject/></svg>", {false, "FORBIDDEN_SVG_SCRIPT_OR_EVENT"}},
      {"<svg onerror=1 onclick=2>" + layers, {false, "FORBIDDEN_SVG_SCRIPT_OR_EVENT"}},
      {"<svg onload =\"x()\">" + layers + "</svg>", {true, "OK"}},  // a blank before "=" is not the marker
      {R"(<g id="sky-outside"/><g id="window-glass"/><g id="room-base"/><g id="LAMP-GLOW"/><g id="spots"/>)",
       {false, "MISSING_LAYER:lamp-glow"}},
      {R"(<g id="sky-outside"/><g id="window-glass"/><g id="lamp-glow"/>)", {false, "MISSING_LAYER:room-base"}},
      {"", {false, "MISSING_LAYER:sky-outside"}},
      {"sky-outside window-glass room-base lamp-glow spots", {true, "OK"}},
  };
  for (const auto& [svg, verdict] : cases) EXPECT_EQ(validateSVGRoomSkinGo(svg), verdict) << svg;
}

// The fraction is the time since the reference modulo the synodic month, then rounded. One month
// is 2551442.88 s, so 2551443 s leaves 0.12 s and gives 0.0, while 2551442 s gives 0.9999997 and
// rounds to 1.0. The result therefore ranges over 0 to 1 with both ends included.
TEST(StageTwistChecks, TheMoonCycleFromTheReferenceNewMoon) {
  const sys_seconds newMoon = sys_days(year(2000) / 1 / 6) + hours(18) + minutes(14);
  const auto halfMonth = seconds(1275721);  // 29.530588853 days / 2, in whole seconds
  // The last row shows how coarse the rounding is: 7 days 9 hours are 637200 s, or 0.2497 of the
  // month, and 0.25 is expected.
  const std::pair<SystemTime, double> cases[] = {
      {newMoon, 0.0},
      {newMoon + milliseconds(999), 0.0},  // whole seconds
      {newMoon + halfMonth, 0.5},
      {newMoon - halfMonth, 0.5},  // before the reference the phase still runs forward
      {newMoon + seconds(2551443), 0.0},  // a synodic month later it starts again
      {newMoon + seconds(2551442), 1.0},  // a second before, it rounds up to the full cycle
      {newMoon + hours(24 * 7) + hours(9), 0.25},
  };
  for (const auto& [moment, cycle] : cases) {
    EXPECT_DOUBLE_EQ(lunarCycleFraction(moment), cycle) << (moment - newMoon).count();
  }
  // This moment is 12:36:01 UTC on 2000-01-21. At UTC+8 it would be 20:36:01, inside the night
  // hours, so the false here depends on the time zone the process runs in.
  EXPECT_EQ(lunarPhaseJson(newMoon + halfMonth), (Json{{"cycle", 0.5}, {"floor_moonbeam_night", false}}));
}

// Local times in UTC+8.
TEST(StageTwistChecksInCst8, MoonlightFallsOnTheFloorFrom20To0459) {
  // For hours before 8 the difference is negative and the moment falls on the previous UTC day:
  // local 4:59 is 20:59 UTC on the 14th.
  const auto local = [](int hour, int minute) { return sys_days(year(2026) / 12 / 15) + hours(hour - 8) + minutes(minute); };
  const std::pair<SystemTime, bool> cases[] = {
      {local(4, 59), true}, {local(5, 0), false}, {local(19, 59), false}, {local(20, 0), true}, {local(0, 0), true},
  };
  // The night spans midnight, so the hour test has to join two ranges: from 20:00 on, or before
  // 5:00.
  for (const auto& [moment, night] : cases) EXPECT_EQ(isFloorMoonbeamNight(moment), night);
}

}  // namespace
}  // namespace velkin
