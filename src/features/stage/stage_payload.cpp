/*
 * Builds the stage document along one of two paths. Online, deriveStageFacts condenses the sources
 * into one StageFacts, from which location, lighting, weather, hotspots and phone cards are drawn,
 * while surfaces hands on the filtered documents themselves. Offline, fixed values and a season
 * pulse computed from the moment fill the same top-level keys. The functions at the end turn
 * single words and formats into display text and share no mutable state with the builders.
 */
#include "features/stage/stage_payload.h"

#include "common/text.h"
#include "features/stage/stage_facts.h"
#include "features/stage/stage_lookup.h"

#include <array>

namespace velkin {

namespace {

// The checks run in order, so a lit lamp can win over sunshine: lamp on by day in "clear" weather
// with no lamp angle gives sunbeam_spot, but with an angle set gives night_lamp. A lit lamp on a
// cloudy day without an angle falls through to the last line and is night_lamp too.
const char* lightMode(const StageFacts& f) {
  const std::string w = toLowerUnicode(f.weather);
  if (f.lampOn && (f.night || w == "rain" || w == "drizzle" || !f.lampAngle.empty())) return "night_lamp";
  if ((w == "clear" || w == "sunny") && !f.night) return "sunbeam_spot";
  return f.lampOn ? "night_lamp" : "daylight";
}

// outdoor_walk is an object here even when no walk is active; offline it is null, so readers have
// to accept both.
Json onlineLocation(const StageFacts& f) {
  return {{"at_home", f.atHome},
          {"place_id", f.placeId},
          {"place_label", f.placeLabel},
          {"pose", f.pose},
          {"pose_cn", f.poseCN},
          {"outdoor_walk",
           {{"active", f.walkActive},
            {"progress_pct", f.walkProgress},
            {"current_stop", f.placeId},
            {"origin_label", f.originLabel},
            {"target_label", f.targetLabel},
            {"sheltered", f.sheltered},
            {"transit_summary", f.transitSummary}}}};
}

Json onlineWeather(const StageFacts& f) {
  Json weather = {{"weather", f.weather},          {"season", f.season},
                  {"window_state", f.window.state}, {"window_raw", f.window.raw},
                  {"window_label", f.window.label}, {"sound_cue", f.soundCue},
                  {"aroma_cue", f.aromaCue},        {"orientation", f.orientation},
                  {"window_view", f.windowView}};
  enrichWeatherWithSeasonPulse(weather, f.pulse);
  return weather;
}

Json onlineSurfaces(const StageSources& s) {
  // An absent document becomes null, so online surfaces always carries all seven keys.
  const auto orNull = [](const std::optional<Json>& doc) { return doc ? *doc : Json(); };
  return {{"living", orNull(s.living)},
          {"living_traces", orNull(s.livingTraces)},
          {"microzones", orNull(s.microzones)},
          {"desk_presence", orNull(s.deskPresence)},
          {"neighborhood", orNull(s.neighborhood)},
          {"ecology", orNull(s.ecology)},
          {"home_window", orNull(s.homeWindow)}};
}

Json onlineStage(const StageSources& sources, StageMoment moment) {
  const StageFacts f = deriveStageFacts(sources, moment);
  Json stage = Json::object();
  stage["location"] = onlineLocation(f);
  stage["lighting"] = {{"mode", lightMode(f)}, {"lamp_on", f.lampOn}, {"lamp_angle", f.lampAngle}, {"clock_hhmm", f.clock}};
  stage["weather"] = onlineWeather(f);
  stage["season_solar"] = f.pulse;
  stage["hotspots"] = stageHotspots(&f);
  stage["pocket_phone"] = stagePocketPhone(&f);
  stage["surfaces"] = onlineSurfaces(sources);
  return stage;
}

Json offlineStage(StageMoment moment) {
  // One pulse supplies the season name, the weather enrichment and season_solar, so the three
  // agree.
  const Json pulse = computeSeasonSolarPulseGo(moment, "", "");
  Json weather = {{"weather", ""},        {"season", stageStr(&pulse, {"season"})},
                  {"window_state", "closed"}, {"window_raw", ""},
                  {"window_label", "未同步"}, {"sound_cue", ""},
                  {"aroma_cue", ""},      {"orientation", ""},
                  {"window_view", ""}};
  enrichWeatherWithSeasonPulse(weather, pulse);
  Json stage = Json::object();
  stage["location"] = {{"at_home", false},
                       {"place_id", ""},
                       {"place_label", "日常服务尚未就绪"},
                       {"pose", ""},
                       {"pose_cn", "待连接"},
                       {"outdoor_walk", nullptr}};
  stage["lighting"] = {{"mode", "daylight"}, {"lamp_on", false}, {"lamp_angle", ""}, {"clock_hhmm", ""}};
  stage["weather"] = std::move(weather);
  stage["season_solar"] = pulse;
  stage["hotspots"] = stageHotspots(nullptr);
  stage["pocket_phone"] = stagePocketPhone(nullptr);
  stage["surfaces"] = Json::object();
  return stage;
}

struct WindowWords {
  std::array<std::string_view, 4> words;
  StageWindowState shown;
};

// State and raw word may differ within a row: "ajar" gives state cracked and raw ajar, "open"
// gives state wide and raw open. The words must be lower case here, since the input is lowered
// before the comparison.
const std::array<WindowWords, 4> kWindowWords = {{
    {{"closed", "close", "shut"}, {"closed", "closed", "紧闭"}},
    {{"cracked", "crack", "ajar", "slit"}, {"cracked", "ajar", "留条小缝"}},
    {{"half", "half-open", "half_open"}, {"half", "ajar", "半开通风"}},
    {{"open", "wide", "full"}, {"wide", "open", "敞开"}},
}};

}  // namespace

Json buildV05StagePayload(bool online, const StageSources& sources, StageMoment moment) {
  // Replaced once here, so that everything derived further down works from a single instant.
  if (moment == StageMoment{}) moment = std::chrono::system_clock::now();
  return online ? onlineStage(sources, moment) : offlineStage(moment);
}

StageWindowState normalizeStageWindowState(std::string_view text) {
  const std::string word = toLowerUnicode(trimSpace(text));
  for (const WindowWords& row : kWindowWords) {
    for (std::string_view candidate : row.words) {
      // Rows with fewer than four words are padded with empty views. Without the empty check,
      // blank text, trimmed to "", would match the padding of the closed row and read as 紧闭
      // instead of 未同步.
      if (!candidate.empty() && candidate == word) return row.shown;
    }
  }
  // The state equals that of a window known to be shut; the empty raw word and the label tell the
  // two apart.
  return {"closed", "", "未同步"};
}

std::string poseDisplayCN(std::string_view pose) {
  const std::string word = toLowerUnicode(trimSpace(pose));
  if (word == "lying") return "躺下";
  if (word == "seated" || word == "sitting") return "坐下";
  if (word == "walking" || word == "transitioning") return "走动中";
  if (word == "standing") return "站立";
  return "在场";
}

std::string doorSignDisplayCN(std::string_view sign, std::string_view status) {
  const std::string word = toUpperUnicode(trimSpace(sign));
  if (word == "OUT_IN_TOWN") return "外出散步中";
  if (word == "AT_HOME_OPEN") return "在家 · 门虚掩着";
  if (word == "FOCUSED_WORK") return "在家 · 专注手头事";
  if (word == "RESTING") return "在家 · 安静歇息";
  return equalFoldUnicode(trimSpace(status), "ok") ? "在家" : "门牌暂未挂出";
}

// There is no escape for a percent sign: "%%d" with "5" gives "%5". Inserted arguments are not
// scanned again, so a "%s" inside a title stays as text. A placeholder left without an argument is
// copied as it stands, and surplus arguments are dropped.
std::string formatStageText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == 's') &&
        next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace velkin
