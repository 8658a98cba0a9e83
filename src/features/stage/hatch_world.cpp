/*
 * Derives a starting world from one opening sentence by fixed keyword rules, without stored state
 * or a model call. Terrain and climate are judged separately from the same trimmed sentence;
 * terrain then decides the drying place and the names of some outer places. The legacy flag alone
 * decides whether the outer places start unlocked.
 */
#include "features/stage/hatch_world.h"

#include "common/text.h"
#include "features/stage/stage_mode_request.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"

#include <algorithm>
#include <initializer_list>

namespace velkin {

namespace {


bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [text](std::string_view w) { return text.find(w) != text.npos; });
}

// The hint is kept only for a locked place; an unlocked one carries an empty string, so the key is
// present either way.
Json place(const char* id, const std::string& name, int ring, bool unlocked, const char* lockedHint) {
  return {{"place_id", id},
          {"name_cn", name},
          {"ring_tier", ring},
          {"unlocked", unlocked},
          {"edge_hint_cn", unlocked ? "" : lockedHint}};
}

void handleV05StageHatchWorld(Desktop&, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"}, MethodRefusal::named)) return;
  HatchWorldRequest req;
  if (!decodeStageModeBody(w, r, req)) return writeStageModeRefusal(w, "INVALID_JSON");
  writePartnerV07JSON(w, 200, hatchFirstWorld(req));
}

}  // namespace

void bindFields(RecordFields& fields, HatchWorldRequest& r) {
  fields.add("opening_sentence_cn", r.openingSentenceCN)
      .add("starter_objects", r.starterObjects)
      .add("is_legacy_upgrade", r.isLegacyUpgrade);
}

// The order of the tests is the priority, because a sentence may match several groups. "海边的公寓"
// holds both "海" and "公寓" and becomes urban_apartment; a sentence matching nothing, or an empty
// one, becomes residential_town.
std::string hatchTerrainBase(std::string_view sentence) {
  if (containsAny(sentence, {"公寓", "高楼", "电梯", "高架"})) return "urban_apartment";
  if (containsAny(sentence, {"海", "港", "礁石", "潮"})) return "coastal_town";
  if (containsAny(sentence, {"山", "雾", "温泉", "石阶"})) return "mountain_town";
  if (containsAny(sentence, {"稻", "田", "村", "水渠"})) return "rural_farming";
  return "residential_town";
}

// Rain and tide words are tested before mist and cold, so "雨雾" gives humid_breezy. Some words also
// steer the terrain: "潮" alone yields coastal_town and humid_breezy.
std::string hatchClimateBias(std::string_view sentence) {
  if (containsAny(sentence, {"雨", "潮"})) return "humid_breezy";
  if (containsAny(sentence, {"雾", "凉", "雪"})) return "misty_cool";
  return "mild_clear";
}

// Keeps the first two entries that are not blank, trimmed and in order: ["", " lamp ", "book",
// "cup"] gives "lamp" and "book". The defaults step in only when nothing was kept, so a single
// object stays single.
std::vector<std::string> hatchStarterObjects(const std::vector<std::string>& objects) {
  std::vector<std::string> chosen;
  for (const std::string& object : objects) {
    if (chosen.size() == 2) break;
    if (!trimSpace(object).empty()) chosen.push_back(trimmed(object));
  }
  if (chosen.empty()) chosen = {"暖黄旧台灯", "空白速写本"};
  return chosen;
}

Json hatchFirstWorld(const HatchWorldRequest& request) {
  const std::string sentence = trimmed(request.openingSentenceCN);
  const std::string terrain = hatchTerrainBase(sentence);
  const bool urban = terrain == "urban_apartment";
  const bool coastal = terrain == "coastal_town";
  // This id is used twice, for the place entry and for outdoor_drying_zone, so both always name
  // the same place.
  const char* dryingID = urban ? "balcony" : "courtyard";
  const std::string dryingName = urban ? "封窗向阳小阳台" : "门外小院";
  const bool outer = request.isLegacyUpgrade;
  // Ids of the outer places stay the same on every terrain; only the display names of the
  // promenade and the lookout follow the coast.
  Json places = Json::array({
      place("home", "自己的小家", 1, true, ""),
      place(dryingID, dryingName, 1, true, ""),
      place("convenience_store", "街角便利店", 1, true, ""),
      place("old_bookstore", "温井旧书店", 1, true, ""),
      place("promenade", coastal ? "海堤散步道" : "河堤散步道", 2, outer, "往西延伸的石板路（还没去逛过）"),
      place("flower_craft_shop", "巷口花店与手作铺", 2, outer, "拐角飘来花草味的小巷（还没去逛过）"),
      place("far_lookout", coastal ? "退潮灯塔礁石滩" : "山坡展望台", 3, outer, "更远处的坡道尽头（留待周末去走走）"),
  });
  // Counted before the reply is built, because places is moved into it. The result is 4 for a new
  // world and 7 for a legacy upgrade.
  const auto unlocked = std::count_if(places.begin(), places.end(), [](const Json& p) { return p["unlocked"] == true; });
  return {{"ok", true},
          {"terrain_base", terrain},
          {"climate_bias", hatchClimateBias(sentence)},
          {"outdoor_drying_zone", dryingID},
          {"starter_objects", hatchStarterObjects(request.starterObjects)},
          {"places", std::move(places)},
          {"unlocked_count", unlocked},
          {"llm_calls", 0}};
}

void bindHatchWorldRoute(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v05-stage/hatch-world", handleV05StageHatchWorld);
}

}  // namespace velkin
