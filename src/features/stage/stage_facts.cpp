/*
 * Condenses the documents read for the stage into one flat StageFacts record, so that the builders
 * need not search the documents themselves. deriveStageFacts runs six steps over the same record,
 * and each looks through alternative keys and documents before it settles on a default. An absent
 * document travels through them as a null pointer. derivePlace has to come before deriveWalk,
 * which reads the door sign, the at-home flag and the place label it sets.
 */
#include "features/stage/stage_facts.h"

#include "common/text.h"
#include "features/stage/stage_lookup.h"

#include <algorithm>
#include <limits>

namespace velkin {

namespace {

// The pointer refers into the optional itself, so it is valid only while the sources live.
const Json* docOf(const std::optional<Json>& doc) { return doc ? &*doc : nullptr; }

// The limit is tested before adding, because signed overflow is undefined: the maximum minus 1,
// plus 5, gives the maximum.
std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
  using Limits = std::numeric_limits<std::int64_t>;
  if (b > 0 && a > Limits::max() - b) return Limits::max();
  if (b < 0 && a < Limits::min() - b) return Limits::min();
  return a + b;
}

// The list under key, or nullptr.
const Json* listAt(const Json* doc, std::string_view key) {
  if (doc == nullptr || !doc->is_object()) return nullptr;
  const auto it = doc->find(key);
  return it != doc->end() && it->is_array() ? &*it : nullptr;
}

// Letter case is ignored, so "out_in_town" counts too.
bool isOutInTown(std::string_view doorSign) { return equalFoldUnicode(doorSign, "OUT_IN_TOWN"); }

// The hour of a clock text: its first two bytes as a decimal number, or -1.
int clockHour(std::string_view clock) {
  // "07:45" gives 7; "7:45" gives -1, as its second byte is no digit.
  if (clock.size() < 2 || !isAsciiDigit(clock[0]) || !isAsciiDigit(clock[1])) return -1;
  return (clock[0] - '0') * 10 + (clock[1] - '0');
}

void derivePlace(StageFacts& f, const StageSources& s) {
  const Json* living = docOf(s.living);
  const Json* desk = docOf(s.deskPresence);
  const Json* world = stageObject(living, {"world"});
  // A living document without a "world" object is itself taken as the world.
  if (world == nullptr) world = living;
  const Json* place = stageObject(world, {"location"});
  const Json* evidence = stageObject(desk, {"evidence"});
  const Json* evidencePlace = stageObject(evidence, {"location"});

  f.placeId = stageStr(place, {"place_id", "node"});
  // The desk's evidence is the second source for the place; id and label fall back separately.
  if (f.placeId.empty()) f.placeId = stageStr(evidencePlace, {"place_id"});
  f.placeLabel = stageStr(place, {"name", "place_name", "label_cn"});
  if (f.placeLabel.empty()) f.placeLabel = stageStr(evidencePlace, {"name"});
  // An unlabelled place reads as home for the id "home", as indoors when the id is empty too, and
  // otherwise as the bare id.
  if (f.placeLabel.empty()) f.placeLabel = f.placeId == "home" ? "家里" : f.placeId.empty() ? "屋里" : f.placeId;

  f.doorSign = stageStr(desk, {"door_sign"});
  f.doorStatus = stageStr(desk, {"door_status"});
  f.doorSignLabel = doorSignDisplayCN(f.doorSign, f.doorStatus);
  // The door sign outranks the home window's flag, which outranks the place. With none of them
  // known, the companion counts as at home.
  if (isOutInTown(f.doorSign)) {
    f.atHome = false;
  } else if (const auto flag = stageFlag(docOf(s.homeWindow), {"at_home"})) {
    f.atHome = *flag;
  } else {
    f.atHome = f.placeId == "home" || f.placeId.empty();
  }

  f.pose = stageStr(stageObject(world, {"body"}), {"pose"});
  f.poseCN = poseDisplayCN(f.pose);
  f.activityKind = stageStr(stageObject(evidence, {"activity"}), {"foreground_kind"});
}

const Json* transitSource(const StageSources& s) {
  // The first transit object found is used alone; the candidates are not merged.
  const Json* traces = docOf(s.livingTraces);
  if (const Json* transit = stageObject(traces, {"transit"})) return transit;
  if (const Json* transit = stageObject(stageObject(traces, {"matter_space"}), {"transit"})) return transit;
  return stageObject(docOf(s.neighborhood), {"journey", "outdoor_transit", "transit"});
}

void deriveWalk(StageFacts& f, const StageSources& s) {
  const Json* source = transitSource(s);
  if (source != nullptr) {
    const auto flag = stageFlag(source, {"active", "in_transit", "walking"});
    // Without an explicit flag, a target or a status is taken as a sign of walking.
    f.walkActive = flag ? *flag : !stageStr(source, {"target_label", "target_place_id", "status"}).empty();
  }
  // A door sign that says out in town overrides even an explicit false from the transit source.
  if (isOutInTown(f.doorSign)) f.walkActive = true;
  const auto progress = stageNumber(source, {"progress_pct", "progress"});
  // A reported progress is clamped, so 140 becomes 100; without one, a walk stands at 50 and no
  // walk at 0.
  f.walkProgress = progress ? std::clamp<std::int64_t>(*progress, 0, 100) : f.walkActive ? 50 : 0;
  f.sheltered = stageFlag(source, {"sheltered", "under_eaves"}).value_or(false);
  f.originLabel = stageStr(source, {"origin_label", "from_label"});
  f.targetLabel = stageStr(source, {"target_label", "to_label"});
  // Away from home with no stated target, the place label from derivePlace stands in for it. This
  // must precede the summary below, which names the target.
  if (f.targetLabel.empty() && !f.atHome) f.targetLabel = f.placeLabel;
  f.transitSummary = stageStr(source, {"summary_cn", "transit_summary"});
  if (f.transitSummary.empty() && f.walkActive) {
    f.transitSummary = f.targetLabel.empty() ? "正在门外街巷散步途中" : "正在前往「" + f.targetLabel + "」途中";
  }
}

void deriveLight(StageFacts& f, const StageSources& s, StageMoment moment) {
  const Json* living = docOf(s.living);
  const Json* micro = docOf(s.microzones);
  const Json* world = stageObject(living, {"world"});
  if (world == nullptr) world = living;

  f.clock = stageStr(stageObject(living, {"clock"}), {"hhmm", "time_hhmm"});
  if (f.clock.empty()) f.clock = stageStr(living, {"clock_hhmm", "local_time"});
  const int hour = clockHour(f.clock);
  // Night runs from 18:00 to 05:59. The test for hour >= 0 keeps an unreadable clock, -1, from
  // counting as night.
  f.night = hour >= 18 || (hour >= 0 && hour <= 5);

  f.weather = stageStr(micro, {"weather"});
  // The weather has to be settled before the pulse, which takes it as input.
  if (f.weather.empty()) f.weather = stageStr(docOf(s.neighborhood), {"weather"});
  f.pulse = resolveStageSeasonPulse(moment, docOf(s.neighborhood), f.weather);
  // Read back from the pulse, so a season persisted in the neighbourhood document shows here as
  // well.
  f.season = stageStr(&f.pulse, {"season"});
  f.window = normalizeStageWindowState(stageStr(micro, {"window_state"}));

  // A stated lamp flag wins, even when false; otherwise dim or dark lighting means the lamp is on,
  // and no information means off.
  if (const auto lamp = stageFlag(micro, {"lamp_on"})) {
    f.lampOn = *lamp;
  } else {
    const std::string lighting =
        toLowerUnicode(stageStr(stageObject(world, {"local_environment"}), {"lighting", "light_level"}));
    f.lampOn = lighting == "dim" || lighting == "dark";
  }
  f.lampAngle = stageStr(micro, {"lamp_angle"});
  f.aromaCue = stageStr(micro, {"aroma_cue_cn"});

  f.soundCue = stageStr(micro, {"sound_cue_cn"});
  if (f.soundCue.empty()) {
    const Json* soundscape = stageObject(docOf(s.homeWindow), {"soundscape"});
    const Json* events = listAt(soundscape, "events");
    // Only the first sound event is considered, and it must be an object.
    if (events != nullptr && !events->empty() && events->front().is_object()) {
      f.soundCue = stageStr(&events->front(), {"summary", "text"});
    }
  }

  const Json* window = stageObject(docOf(s.homeWindow), {"window"});
  // The window may be wrapped in a second "window" object; if not, the outer one is read.
  const Json* inner = stageObject(window, {"window"});
  if (inner == nullptr) inner = window;
  f.orientation = stageStr(stageObject(inner, {"orientation"}), {"value"});
  f.windowView = stageStr(stageObject(inner, {"view"}), {"value"});
}

void deriveDesk(StageFacts& f, const StageSources& s) {
  const Json* desk = stageObject(docOf(s.deskPresence), {"desk"});
  const Json* current = stageObject(desk, {"current_work"});
  const Json* bound = stageObject(desk, {"bound_work"});
  const Json* reading = stageObject(desk, {"reading"});
  f.workTitle = stageStr(current, {"title"});
  // Title and version each fall back to the bound work on their own; for the version, 0 counts as
  // missing.
  if (f.workTitle.empty()) f.workTitle = stageStr(bound, {"title"});
  f.workVersion = stageNumber(current, {"version_number"}).value_or(0);
  if (f.workVersion == 0) f.workVersion = stageNumber(bound, {"version_number"}).value_or(0);
  f.readingTitle = stageStr(reading, {"title"});
  f.readingPage = stageNumber(reading, {"page"}).value_or(0);
  f.readingPages = stageNumber(reading, {"pages"}).value_or(0);
  f.bookmarkPage = stageNumber(reading, {"bookmark_page"}).value_or(0);
  f.unclearCount = stageNumber(reading, {"unclear_count"}).value_or(0);

  const Json* notes = stageObject(docOf(s.deskPresence), {"notes"});
  f.tomorrowCount = stageNumber(stageObject(notes, {"tomorrow"}), {"count"}).value_or(0);
  const Json* counts = stageObject(stageObject(notes, {"shares"}), {"counts"});
  // Drafts and deferred shares together are the retained ones: 2 and 3 give 5. The counts come
  // from a document and may be huge, hence the saturating sum.
  f.retainedCount =
      addSaturating(stageNumber(counts, {"DRAFT"}).value_or(0), stageNumber(counts, {"DEFERRED"}).value_or(0));
}

void deriveRoom(StageFacts& f, const StageSources& s) {
  const Json* plants = listAt(docOf(s.homeWindow), "plants");
  if (plants != nullptr && !plants->empty() && plants->front().is_object()) {
    std::string name = stageStr(&plants->front(), {"name"});
    if (name.empty()) name = "窗台盆栽";
    // The first plant lends its name to the whole row, while the number counts the full list.
    f.plantSummary = formatStageText("%s (%d 盆)", {name, std::to_string(plants->size())});
  } else {
    f.plantSummary = "暂无窗台盆栽记录";
  }

  const Json* traces = docOf(s.livingTraces);
  const Json* matter = stageObject(traces, {"matter_space"});
  f.tracesCount = stageCount(traces, "active_traces");
  f.routinesCount = stageCount(traces, "routines");
  f.zonesCount = stageCount(matter, "zones");
  f.objectsCount = stageCount(matter, "objects");
  // Yields the value as it stands, whatever its type, or null when the document or the key is
  // absent.
  const auto boundaries = [](const Json* doc) -> Json {
    if (doc == nullptr) return nullptr;
    const auto it = doc->find("zone_boundary_states");
    return it == doc->end() ? Json() : *it;
  };
  f.zoneBoundaries = boundaries(traces);
  // An explicit null in the traces document also leads to the nested matter_space.
  if (f.zoneBoundaries.is_null()) f.zoneBoundaries = boundaries(matter);
}

void deriveEcology(StageFacts& f, const StageSources& s) {
  const Json* eco = docOf(s.ecology);
  f.slowLettersCount = stageCount(eco, "slow_letters");
  // A count of 0 is treated like a missing list, so the nested letters are tried as well.
  if (f.slowLettersCount == 0) f.slowLettersCount = stageCount(stageObject(eco, {"reality_bridge"}), "slow_letters");
  const Json* economy = stageObject(eco, {"economy"});
  const Json* escrow = stageObject(eco, {"item_gift_escrow"});
  // The presence of the escrow object decides, not its count: when it is there, the economy's list
  // is not consulted.
  f.giftCount = escrow != nullptr ? stageCount(escrow, "items") : stageCount(economy, "item_gift_escrow");
  const auto balance = stageNumber(economy, {"subject_balance_jpy", "gift_balance_jpy"});
  // A balance of 0 is still shown as a number; the fixed text is for a missing balance.
  f.walletSummary = balance ? formatStageText("零花账本 %d 日元", {std::to_string(*balance)}) : "双钱包独立分账";
  f.healthText = stageStr(stageObject(eco, {"illness", "health"}), {"status_cn", "stage", "status"});
  if (f.healthText.empty()) f.healthText = "日常平稳";
}

}  // namespace

StageFacts deriveStageFacts(const StageSources& sources, StageMoment moment) {
  StageFacts facts;
  derivePlace(facts, sources);
  deriveWalk(facts, sources);
  // This step and the ones after it read only the sources and fields they set themselves, so their
  // order among each other is free.
  deriveLight(facts, sources, moment);
  deriveDesk(facts, sources);
  deriveRoom(facts, sources);
  deriveEcology(facts, sources);
  return facts;
}

}  // namespace velkin
