// The stage document builder as one table: a small set of documents, and the stage values it
// must give (as JSON pointers into the stage). The offline stage is compared whole to a fixture.
#include "common/files.h"
#include "features/stage/stage_payload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace velkin {
namespace {

using namespace std::chrono;

// 2026-02-18 12:00 in the town (yushui's day).
const StageMoment kMoment = sys_days(year(2026) / 2 / 18) + hours(4);

using Expect = std::vector<std::pair<const char*, Json>>;

// One table row. Sources that a row leaves out stay unset, and the stage shows them as null under
// /surfaces.
struct Row {
  const char* name;
  StageSources sources;
  // Only the pointers listed here are compared. A value that the stage holds but the row does not
  // list can change without failing that row.
  Expect expect;
};

// Puts the place under world.location, then merges extra at the top level. The merge is shallow:
// an extra with its own "world" would replace the place. The default is an empty object because
// update() throws on null. In the rows built with it, a place without a name shows its id, except
// "home", which reads 家里, and the id may also come under "node".
Json living(Json place, Json extra = Json::object()) {
  Json doc = {{"world", {{"location", std::move(place)}}}};
  doc.update(extra);
  return doc;
}
// Returns its argument unchanged; the Json parameter turns the braced list at the call into an
// object. The rows using it show which source wins: the sign out_in_town beats a home window that
// says at_home, and without a transit the walk stands at 50 percent. The mailbox badge compares
// the sign with its case, so FOCUSED_WORK gives 异步待回 while focused_work leaves the letter count,
// though both read the same on the door.
Json desk(Json members) { return members; }
// Also returns its argument unchanged. Its rows fix the light rules: with the lamp on and a clear
// sky, 07:30 gives sunbeam_spot and 19:05 gives night_lamp, but rain at 10:00 gives night_lamp by
// day too. A clock of "7:30" has no readable hour and counts as day. Window words are trimmed and
// lower-cased, and one outside the table looks the same as no window state at all: closed, with
// the label 未同步.
Json micro(Json members) { return members; }
// Nests the members under desk.reading. With no work on the desk, the reading takes over the
// desk's status line, as in 《海风》第 12/300 页, and its unclear corners are counted in the detail.
Json reading(Json members) { return {{"desk", {{"reading", std::move(members)}}}}; }
// The length n counts characters, not bytes, as long as rune holds a single character. That lets
// the rows build titles just as long as they need to fall on either side of a cut.
std::string runesOf(std::size_t n, const char* rune) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += rune;
  return out;
}

// Fractions are cut, not rounded: progress 42.9 gives 42, version 2.9 gives v2 and 1200.7 yen
// gives 1200. Progress is also held to 0..100, so 137.9 gives 100 and -3 gives 0. Empty or null
// values do not hide a later source: an empty slow_letters list gives way to the two letters in
// reality_bridge, and a null zone_boundary_states to the one in matter_space. Counts may add up
// over lists: two active traces and one routine make 3 条痕迹, while the entrance counts the two
// traces alone.
std::vector<Row> rows() {
  // Seven characters fit the desk's status line, so the title is shown whole, followed by v3.
  // Titles that bring their own marks lose them before the builder adds 《》, so " 「《海风》」 " shows as
  // 《海风》.
  const std::string title7 = runesOf(7, "潮");
  // Longer than the status line allows, so 18 of the 25 characters remain. This title belongs to
  // the bound work, used because the current work has none. Version 0 counts as no version: no
  // "v0" is shown, and a current work without a version takes the bound work's.
  const std::string title25 = runesOf(25, "雾");
  // The detail line keeps 16 of these 20 characters, while reading_title and the bookmark summary
  // keep them all. In the same row the bookmark, 6, is shown in place of page 4, and a page total
  // of 0 is shown as 1, giving 第 6/1 页. The separate fields still carry the raw 4, 0 and 6.
  const std::string reading20 = runesOf(20, "书");
  return {
      {"no documents",
       {},
       {{"/location/place_label", "屋里"}, {"/location/at_home", true}, {"/location/pose_cn", "在场"},
        {"/location/outdoor_walk",
         {{"active", false}, {"progress_pct", 0}, {"current_stop", ""}, {"origin_label", ""}, {"target_label", ""},
          {"sheltered", false}, {"transit_summary", ""}}},
        {"/lighting/mode", "daylight"}, {"/lighting/lamp_on", false}, {"/weather/window_state", "closed"},
        {"/weather/window_label", "未同步"}, {"/weather/season", "spring"}, {"/weather/solar_term_name_cn", "雨水"},
        {"/season_solar/solar_term/term_id", "yushui"}, {"/hotspots/desk/status", "桌面整洁"},
        {"/hotspots/bed/detail", "暂无窗台盆栽记录"}, {"/hotspots/entrance/status", "门牌暂未挂出"},
        {"/pocket_phone/mailbox_rhythm/badge", "0 封慢信"}, {"/pocket_phone/notes_concerns/summary", "日常平稳 · 双钱包独立分账"},
        {"/pocket_phone/memories_suitcase/summary", "spring"}, {"/surfaces/living", nullptr}}},
      {"place home without a name",
       {.living = living({{"place_id", "home"}})},
       {{"/location/place_label", "家里"}, {"/location/at_home", true}, {"/hotspots/cushion/status", "家里 · 在场"}}},
      {"place cafe without a name",
       {.living = living({{"node", "cafe"}})},
       {{"/location/place_label", "cafe"}, {"/location/at_home", false}, {"/location/outdoor_walk/active", false}}},
      {"the home window says at home",
       {.living = living({{"place_id", "cafe"}}), .homeWindow = Json{{"at_home", true}}},
       {{"/location/at_home", true}}},
      {"door sign out_in_town without a transit",
       {.living = living({{"place_id", "cafe"}, {"name", "咖啡馆"}}), .deskPresence = desk({{"door_sign", "out_in_town"}}),
        .homeWindow = Json{{"at_home", true}}},
       {{"/location/at_home", false}, {"/location/outdoor_walk/active", true}, {"/location/outdoor_walk/progress_pct", 50},
        {"/location/outdoor_walk/target_label", "咖啡馆"},
        {"/location/outdoor_walk/transit_summary", "正在前往「咖啡馆」途中"},
        {"/hotspots/entrance/status", "外出散步中"}, {"/pocket_phone/mailbox_rhythm/badge", "0 封慢信"}}},
      {"transit progress 137.9",
       {.livingTraces = Json{{"transit", {{"progress", 137.9}, {"target_label", "码头"}}}}},
       {{"/location/outdoor_walk/progress_pct", 100}, {"/location/outdoor_walk/active", true},
        {"/location/outdoor_walk/transit_summary", "正在前往「码头」途中"}}},
      {"transit progress -3 in the matter space",
       {.livingTraces = Json{{"matter_space", {{"transit", {{"progress_pct", -3}, {"active", false}}}}}}},
       {{"/location/outdoor_walk/progress_pct", 0}, {"/location/outdoor_walk/active", false}}},
      {"transit progress 42.9 on the neighbourhood's journey",
       {.neighborhood = Json{{"journey", {{"progress", 42.9}, {"in_transit", true}, {"under_eaves", true},
                                           {"from_label", "家"}, {"summary_cn", "顺路折返"}}}}},
       {{"/location/outdoor_walk/progress_pct", 42}, {"/location/outdoor_walk/sheltered", true},
        {"/location/outdoor_walk/origin_label", "家"}, {"/location/outdoor_walk/transit_summary", "顺路折返"}}},
      {"07:30, lamp on, clear",
       {.living = Json{{"clock", {{"hhmm", "07:30"}}}}, .microzones = micro({{"lamp_on", true}, {"weather", "clear"}})},
       {{"/lighting/mode", "sunbeam_spot"}, {"/lighting/clock_hhmm", "07:30"}}},
      {"7:30 has no hour and counts as day",
       {.living = Json{{"clock_hhmm", "7:30"}}, .microzones = micro({{"lamp_on", true}, {"weather", "Clear"}})},
       {{"/lighting/mode", "sunbeam_spot"}}},
      {"19:05, lamp on, clear",
       {.living = Json{{"local_time", "19:05"}}, .microzones = micro({{"lamp_on", true}, {"weather", "clear"}})},
       {{"/lighting/mode", "night_lamp"}}},
      {"no clock, lamp on, cloudy",
       {.microzones = micro({{"lamp_on", true}, {"weather", "cloudy"}})},
       {{"/lighting/mode", "night_lamp"}, {"/pocket_phone/sketch_swatches/badge", "cloudy"}}},
      {"no clock, lamp off, sunny", {.microzones = micro({{"weather", "sunny"}})}, {{"/lighting/mode", "sunbeam_spot"}}},
      {"rain by day with the lamp on",
       {.living = Json{{"clock", {{"time_hhmm", "10:00"}}}},
        .microzones = micro({{"lamp_on", true}, {"weather", "rain"}, {"lamp_angle", "soft_side"}})},
       {{"/lighting/mode", "night_lamp"}, {"/lighting/lamp_angle", "soft_side"}, {"/hotspots/bed/status", "窗扇未同步 · 柔光灯亮着"}}},
      {"an explicit lamp_on false wins over a dark room",
       {.living = Json{{"world", {{"local_environment", {{"lighting", "dark"}}}}}}, .microzones = micro({{"lamp_on", false}})},
       {{"/lighting/lamp_on", false}}},
      {"without lamp_on a dark room lights the lamp",
       {.living = Json{{"world", {{"local_environment", {{"light_level", "Dark"}}}}}}, .microzones = micro({{"weather", "fog"}})},
       {{"/lighting/lamp_on", true}}},
      {"the window half-open in capitals",
       {.microzones = micro({{"window_state", "  HALF-OPEN "}})},
       {{"/weather/window_state", "half"}, {"/weather/window_raw", "ajar"}, {"/weather/window_label", "半开通风"},
        {"/hotspots/bed/window_state", "half"}, {"/pocket_phone/sketch_swatches/badge", "半开通风"}}},
      {"a window word outside the table",
       {.microzones = micro({{"window_state", "banana"}})},
       {{"/weather/window_state", "closed"}, {"/weather/window_raw", ""}, {"/weather/window_label", "未同步"}}},
      {"a 7-character work v3 and a reading on page 4 of 0, bookmark 6",
       {.deskPresence = Json{{"desk", {{"current_work", {{"title", title7}, {"version_number", 3}}},
                                       {"reading", {{"title", reading20}, {"page", 4}, {"pages", 0}, {"bookmark_page", 6}}}}}}},
       {{"/hotspots/desk/status", "正摊开《" + title7 + "》 v3"},
        {"/hotspots/desk/detail", "桌角留着当前手稿 · 共读《" + runesOf(16, "书") + "》第 6/1 页"},
        {"/hotspots/desk/reading_page", 4}, {"/hotspots/desk/reading_pages", 0}, {"/hotspots/desk/bookmark_page", 6},
        {"/hotspots/desk/work_title", title7}, {"/hotspots/desk/reading_title", reading20},
        {"/pocket_phone/sketch_swatches/bookmark_summary", reading20}}},
      {"a 25-character bound work at version 0",
       {.deskPresence = Json{{"desk", {{"current_work", {{"version_number", 0}}},
                                       {"bound_work", {{"title", title25}, {"version_number", 0}}}}}}},
       {{"/hotspots/desk/status", "正摊开《" + runesOf(18, "雾") + "》"}, {"/hotspots/desk/detail", "桌角留着当前手稿"},
        {"/hotspots/desk/work_version", 0}}},
      {"the current work's version 0 falls back to the bound work's",
       {.deskPresence = Json{{"desk", {{"current_work", {{"title", "潮汐"}}}, {"bound_work", {{"version_number", 2.9}}}}}}},
       {{"/hotspots/desk/status", "正摊开《潮汐》 v2"}}},
      {"a reading with three unclear corners",
       {.deskPresence = reading({{"title", "海风"}, {"page", 12}, {"pages", 300}, {"unclear_count", 3}})},
       {{"/hotspots/desk/status", "《海风》第 12/300 页"}, {"/hotspots/desk/detail", "月亮书签停在当前页 · 3 处折角疑问"}}},
      {"plants, the first without a name",
       {.homeWindow = Json{{"plants", {{{"kind", "fern"}}, {{"name", "薄荷"}}, {{"name", "文竹"}}}},
                           {"window", {{"window", {{"view", {{"value", "海"}}}, {"orientation", {{"value", "east"}}}}}}}}},
       {{"/hotspots/bed/plant_summary", "窗台盆栽 (3 盆)"}, {"/hotspots/bed/detail", "海 · 窗台盆栽 (3 盆)"},
        {"/weather/window_view", "海"}, {"/weather/orientation", "east"}}},
      {"plants whose first is a string",
       {.homeWindow = Json{{"plants", {"绿萝"}}}}, {{"/hotspots/bed/plant_summary", "暂无窗台盆栽记录"}}},
      {"the window's sound when the room has none",
       {.homeWindow = Json{{"soundscape", {{"events", {{{"text", "渡轮的汽笛"}}}}}}}},
       {{"/weather/sound_cue", "渡轮的汽笛"}, {"/pocket_phone/sketch_swatches/summary", "渡轮的汽笛"}}},
      {"slow letters through reality_bridge",
       {.ecology = Json{{"slow_letters", Json::array()}, {"reality_bridge", {{"slow_letters", {1, 2}}}}}},
       {{"/pocket_phone/mailbox_rhythm/slow_letters_count", 2}, {"/pocket_phone/mailbox_rhythm/badge", "2 封慢信"}}},
      {"FOCUSED_WORK is answered later",
       {.deskPresence = desk({{"door_sign", "FOCUSED_WORK"}})},
       {{"/pocket_phone/mailbox_rhythm/badge", "异步待回"}, {"/pocket_phone/mailbox_rhythm/summary", "在家 · 专注手头事"}}},
      {"focused_work in lower case keeps the count",
       {.deskPresence = desk({{"door_sign", "focused_work"}}), .ecology = Json{{"slow_letters", {1}}}},
       {{"/pocket_phone/mailbox_rhythm/badge", "1 封慢信"}, {"/hotspots/entrance/status", "在家 · 专注手头事"}}},
      {"no sign, status OK",
       {.deskPresence = desk({{"door_status", "OK"}, {"evidence", {{"activity", {{"foreground_kind", "READING"}}}}}})},
       {{"/hotspots/entrance/status", "在家"}, {"/hotspots/cushion/detail", "当前节奏：正专心翻看读物"}}},
      {"an activity of another kind reads in words, never as its code",
       {.deskPresence = desk({{"door_status", "OK"}, {"evidence", {{"activity", {{"foreground_kind", "tidy_up"}}}}}})},
       {{"/hotspots/cushion/detail", "当前节奏：手头有正专心忙着的事"}}},
      {"titles that carry their own marks show them once",
       {.deskPresence = Json{{"desk", {{"current_work", {{"title", "《潮汐》"}, {"version_number", 1}}},
                                       {"reading", {{"title", " 「《海风》」 "}, {"page", 3}, {"pages", 9}}}}}}},
       {{"/hotspots/desk/status", "正摊开《潮汐》 v1"}, {"/hotspots/desk/detail", "桌角留着当前手稿 · 共读《海风》第 3/9 页"}}},
      {"a reading alone whose title carries marks",
       {.deskPresence = reading({{"title", "《海风与旧灯塔》"}, {"page", 112}, {"pages", 320}})},
       {{"/hotspots/desk/status", "《海风与旧灯塔》第 112/320 页"}}},
      {"no sign, status busy, with traces",
       {.livingTraces = Json{{"active_traces", {1, 2}}, {"routines", {1}}}, .deskPresence = desk({{"door_status", "busy"}})},
       {{"/hotspots/entrance/detail", "门牌暂未挂出 · 屋里留有 2 条动态贴纸"}, {"/hotspots/entrance/traces_count", 2},
        {"/pocket_phone/memories_suitcase/badge", "3 条痕迹"}}},
      {"retained shares 2 + 1.0 and tomorrow's notes",
       {.deskPresence = Json{{"notes", {{"shares", {{"counts", {{"DRAFT", 2}, {"DEFERRED", 1.0}}}}},
                                        {"tomorrow", {{"count", 2}}}}}}},
       {{"/pocket_phone/mailbox_rhythm/retained_count", 3}, {"/hotspots/bed/detail", "暂无窗台盆栽记录 · 明日便签 2 张"}}},
      {"zones, objects and boundaries from the matter space",
       {.livingTraces = Json{{"matter_space", {{"zones", {1, 2}}, {"objects", {1, 2, 3}}, {"zone_boundary_states", {{"z", 1}}}}},
                             {"zone_boundary_states", nullptr}}},
       {{"/hotspots/kitchen/status", "可见 2 处共享区域"}, {"/hotspots/kitchen/detail", "当前摆放 3 件公开物件（私密抽屉隔离）"},
        {"/hotspots/wardrobe/detail", "可见 3 件共享小物 · 私人抽屉已隔离"}, {"/hotspots/wardrobe/zone_boundaries", {{"z", 1}}}}},
      {"gifts, wallet and health",
       {.ecology = Json{{"economy", {{"gift_balance_jpy", 1200.7}, {"item_gift_escrow", {1}}}},
                        {"item_gift_escrow", {{"items", {1, 2}}}}, {"health", {{"stage", "小感冒"}}}}},
       {{"/pocket_phone/notes_concerns/badge", "2 件待收小礼"},
        {"/pocket_phone/notes_concerns/summary", "小感冒 · 零花账本 1200 日元"}}},
  };
}

TEST(StagePayload, DocumentsToStageValues) {
  for (const Row& row : rows()) {
    // Copied before the build, so that a builder writing into its input is noticed below.
    const StageSources before = row.sources;
    // True builds the stage from the documents; false gives the offline stage, tested at the end.
    // The fixed moment keeps the season and solar term the same on every run.
    const Json stage = buildV05StagePayload(true, row.sources, kMoment);
    for (const auto& [pointer, value] : row.expect) {
      const Json::json_pointer at(pointer);
      // The stage is const, so reading a missing path would not create it; it has to be checked
      // first. A missing path ends the whole test, later rows included, while a wrong value is
      // reported and the loop goes on.
      ASSERT_TRUE(stage.contains(at)) << row.name << " " << pointer;
      // JSON numbers compare by value, so 42 equals 42.0: this checks the amount, not whether it
      // is stored as an integer.
      EXPECT_EQ(stage[at], value) << row.name << " " << pointer;
    }
    EXPECT_EQ(row.sources.living, before.living) << row.name << ": the input changed";
  }
}

TEST(StagePayload, SurfacesCarryTheDocuments) {
  const StageSources sources{.living = Json{{"a", 1}}, .microzones = Json{{"weather", "rain"}}};
  const Json stage = buildV05StagePayload(true, sources, kMoment);
  // Each document is passed through whole under its snake_case name, and an absent one is an
  // explicit null rather than a missing key. The parentheses around Json keep the macro from
  // splitting the braced list at its commas.
  EXPECT_EQ(stage["surfaces"], (Json{{"living", {{"a", 1}}}, {"living_traces", nullptr}, {"microzones", {{"weather", "rain"}}},
                                     {"desk_presence", nullptr}, {"neighborhood", nullptr}, {"ecology", nullptr},
                                     {"home_window", nullptr}}));
  // The seven are the top-level keys that the table's first row reads: location, lighting,
  // weather, season_solar, hotspots, pocket_phone and surfaces. A new section in the stage means
  // changing this number.
  EXPECT_EQ(stage.size(), 7u);
}

TEST(StagePayload, OfflineStageMatchesItsFixture) {
  // Must name the root of the source tree, since the fixture's path is built from it. getenv gives
  // null when the variable is unset, and a std::string must not be built from null, hence the
  // assertion first.
  const char* source = std::getenv("VELKIN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const FileRead read = readFile(std::string(source) + "/tests/unit/fixtures/offline-stage.json");
  ASSERT_TRUE(read.ok()) << read.error;
  // Malformed JSON makes parse() throw, which fails the test rather than comparing against a
  // partial document.
  const Json fixture = Json::parse(read.bytes);
  // A document is passed on purpose: with the first argument false it must leave no mark on the
  // stage.
  const StageSources ignored{.living = Json{{"world", {{"location", {{"place_id", "home"}}}}}}};
  // Compares the whole document, so an added, missing or changed field fails here, and any
  // intended change to the offline stage needs the fixture updated with it.
  EXPECT_EQ(buildV05StagePayload(false, ignored, kMoment), fixture);
}

}  // namespace
}  // namespace velkin
