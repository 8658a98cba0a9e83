/*
 * Turns a received matter space into the one the partner may see. Withheld zones and objects are
 * removed first, which also completes the set of hidden ids; the nicknames, cues, scaffolds,
 * arrangements, staging corner and recent acts are then checked against that set. Most of these
 * parts are rebuilt from named members, whereas kept zones and objects are edited in place and
 * acts are kept or dropped whole. The staging corner is cleaned when one was received and
 * otherwise derived from the zones and objects that remain, so it too has to wait for the first
 * step.
 */
#include "features/traces/view/matter_space_scrub.h"

#include "common/text.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/privacy_filter.h"

#include <algorithm>
#include <array>

namespace velkin {

namespace {

constexpr std::string_view kStagingCornerID = "home_staging_corner";
constexpr std::size_t kIdRunes = 96;
constexpr std::size_t kArrangementMembers = 32;
constexpr std::size_t kStagingLabels = 8;
constexpr std::size_t kStagingLabelRunes = 24;

// Searched for anywhere in a lower-cased label, so the Latin words have to be in lower case here.
constexpr std::array<std::string_view, 10> kStagingCornerBlockedWords = {
    "private", "secret", "hidden", "私密", "私人", "隐私", "秘密", "日记", "隐藏", "抽屉"};

// Erased from each kept object whatever they hold. Zones do not pass through this, so their
// children_ids stay, less the hidden ids.
constexpr std::array<std::string_view, 4> kObservationMembers = {"subject_last_seen_parent", "impression_stale",
                                                                 "last_observed_at", "children_ids"};

using ObjectScrub = void (*)(Json&, const V08HiddenRefs&);
// The order counts: the tea and bookmark scrubber reads the page-withheld flags, and the posture
// scrubber after it erases them. Swapped, a withheld bookmark_page would stay.
constexpr std::array<ObjectScrub, 5> kObjectScrubs = {v08ScrubObjectCraftFields, v08ScrubObjectLoanMeta,
                                                      v08ScrubObjectTeaBookmarkFields, v08ScrubObjectPostureFields,
                                                      v08ScrubObjectContinuityFields};

std::string normalised(std::string_view text) { return toLowerUnicode(trimSpace(text)); }

void put(Json& out, std::string_view key, std::optional<Json> value) {
  if (value) out[std::string(key)] = std::move(*value);
}

// Checks for blank text and length only. Where the member may name a hidden id, the caller has to
// test that itself, as scaffold does for zone_id.
std::optional<Json> cut(const Json& entry, std::string_view key, std::size_t n) {
  return v08NonBlankCut(v08Member(entry, key), n);
}

// An id member that is not blank and not hidden, cut to n.
std::optional<Json> visibleId(const Json& entry, std::string_view key, const V08HiddenRefs& set) {
  const auto id = v08NonBlankText(v08Member(entry, key));
  if (!id || v08MatterRefersHidden(*id, &set)) return std::nullopt;
  return Json(v08CutText(*id, kIdRunes));
}

std::optional<std::int64_t> wholeIn(const Json& value, std::int64_t lo, std::int64_t hi) {
  const auto n = v08PreviewInt(value);
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return n;
}

// An element the sub-lists may look at: an object, not private, naming no private-looking id.
bool openEntry(const Json& element) {
  return element.is_object() && !v08IsPrivateEntry(element) && !v08MatterRefsPrivateDrawer(element);
}

std::optional<Json> absenceCue(const Json& element, const V08HiddenRefs& set) {
  // The walk covers the whole element, so a hidden id drops the cue even when it sits in a member
  // that would not be copied. The state and zero_blame are required here, which is why the cue
  // below can write them as constants.
  if (!openEntry(element) || normalised(jsonString(element, "epistemic_state")) != "witnessed_empty" ||
      !jsonBool(element, "zero_blame") || v08MatterContainsHiddenRef(element, set, 0)) {
    return std::nullopt;
  }
  Json cue{{"epistemic_state", "witnessed_empty"}, {"zero_blame", true}};
  put(cue, "label_cn", cut(element, "label_cn", 80));
  put(cue, "expected_zone_id", visibleId(element, "expected_zone_id", set));
  put(cue, "cue_cn", cut(element, "cue_cn", 120));
  return cue;
}

std::optional<Json> scaffold(const Json& element, const V08HiddenRefs& set) {
  if (!openEntry(element)) return std::nullopt;
  const auto zone = v08NonBlankText(v08Member(element, "zone_id"));
  // A hidden zone drops the whole scaffold, since its summary would still speak of that place. A
  // scaffold without a zone passes and can stand on its other members.
  if (zone && v08MatterRefersHidden(*zone, &set)) return std::nullopt;
  Json out = Json::object();
  put(out, "zone_id", cut(element, "zone_id", kIdRunes));
  put(out, "ready_domain", cut(element, "ready_domain", 40));
  put(out, "startup_ease", cut(element, "startup_ease", 32));
  put(out, "summary_cn", cut(element, "summary_cn", 120));
  if (out.empty()) return std::nullopt;
  return out;
}

// The first 32 members, each a visible id; nullopt when one of them is not.
std::optional<Json> arrangementMembers(const Json& members, const V08HiddenRefs& set) {
  if (!members.is_array() || members.empty()) return std::nullopt;
  Json kept = Json::array();
  for (const Json& member : members) {
    if (kept.size() == kArrangementMembers) break;
    const auto id = v08NonBlankText(member);
    // One blank or hidden id refuses the whole list, and with it the arrangement; nothing is
    // skipped, so a shortened group is not passed off as the full one.
    if (!id || v08MatterRefersHidden(*id, &set)) return std::nullopt;
    kept.push_back(v08CutText(*id, kIdRunes));
  }
  return kept;
}

std::optional<Json> arrangement(const Json& element, const V08HiddenRefs& set) {
  if (!openEntry(element)) return std::nullopt;
  auto place = visibleId(element, "zone_or_carrier_id", set);
  const std::string pattern = normalised(jsonString(element, "pattern"));
  // Place, pattern and members are all required. The pattern is compared and written in its
  // trimmed, lower-case form; the arrangement's own id and its association are extras that may be
  // missing.
  if (!place || !v08InSet(pattern, v08ArrangementPatterns)) return std::nullopt;
  auto members = arrangementMembers(v08Member(element, "member_ids"), set);
  if (!members) return std::nullopt;
  Json out{{"zone_or_carrier_id", std::move(*place)}, {"pattern", pattern}, {"member_ids", std::move(*members)}};
  put(out, "arrangement_id", visibleId(element, "arrangement_id", set));
  if (const Json* association = jsonMember(element, "subject_association")) {
    put(out, "subject_association", v08ScrubSubjectAssociation(*association, set));
  }
  return out;
}

template <typename Rebuild>
Json rebuiltList(const Json& value, const Rebuild& rebuild) {
  Json out = Json::array();
  // Something other than a list gives an empty list, not nullopt, so the member stays in the space
  // as [] instead of being removed.
  if (!value.is_array()) return out;
  for (const Json& element : value) {
    if (auto kept = rebuild(element)) out.push_back(std::move(*kept));
  }
  return out;
}

std::optional<Json> nickname(const std::string& name, const Json& entry, const V08HiddenRefs& set) {
  // Sharing has to be stated: an entry without a true shared_with_partner is dropped, however
  // harmless its nickname.
  if (!openEntry(entry) || !jsonBool(entry, "shared_with_partner")) return std::nullopt;
  std::string zone = trimmed(jsonString(entry, "zone_id"));
  // The entry's key stands in for a missing zone_id: under the key "desk", an entry without one is
  // taken to name the zone "desk".
  if (zone.empty()) zone = trimmed(name);
  const auto nick = v08NonBlankText(v08Member(entry, "nickname_cn"));
  if (zone.empty() || v08MatterRefersHidden(zone, &set) || !nick || v08MatterIDLooksPrivate(*nick)) {
    return std::nullopt;
  }
  return Json{{"zone_id", v08CutText(zone, kIdRunes)}, {"nickname_cn", v08CutText(*nick, 80)},
              {"shared_with_partner", true}};
}

// The staging corner's slots: occupied within the capacity, and what is free.
void putSlots(Json& out, const Json& corner) {
  // With a valid capacity the free count and is_full are worked out and the received ones ignored:
  // capacity 4 and occupied 6 give occupied 4, free 0 and is_full true. A capacity of 13 is out of
  // range and counts as none, so the received free_slots and is_full are used when valid.
  const auto capacity = wholeIn(v08Member(corner, "capacity_slots"), 1, 12);
  // A missing or out-of-range count is written as 0, so occupied_slots is present in the result
  // either way.
  std::int64_t occupied = wholeIn(v08Member(corner, "occupied_slots"), 0, 96).value_or(0);
  if (capacity) {
    occupied = std::min(occupied, *capacity);
    out["capacity_slots"] = *capacity;
  }
  out["occupied_slots"] = occupied;
  if (capacity) {
    out["free_slots"] = std::max<std::int64_t>(*capacity - occupied, 0);
    out["is_full"] = occupied >= *capacity;
    return;
  }
  if (const auto free = wholeIn(v08Member(corner, "free_slots"), 0, 96)) out["free_slots"] = *free;
  if (const Json& full = v08Member(corner, "is_full"); full.is_boolean()) out["is_full"] = full;
}

std::optional<Json> stagingLabels(const Json& labels, const V08HiddenRefs* set) {
  if (!labels.is_array()) return std::nullopt;
  Json kept = Json::array();
  for (const Json& label : labels) {
    // Only kept labels count towards the limit, so a blocked one does not use up a place.
    if (kept.size() == kStagingLabels) break;
    if (!label.is_string() || v08StagingCornerLabelBlocked(label.get_ref<const std::string&>(), set)) continue;
    kept.push_back(v08CutText(label.get_ref<const std::string&>(), kStagingLabelRunes));
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

// The kept elements of a zones or objects list, with no reference to a hidden id left.
Json keptEntries(Json&& list, const std::vector<bool>& withheld, const V08HiddenRefs& set) {
  // The flags must come from this same list, as they are matched by position. Elements are moved
  // out one by one, which leaves the old list with emptied values until the caller overwrites it.
  Json kept = Json::array();
  auto& elements = list.get_ref<Json::array_t&>();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (withheld[i]) continue;
    v08DropHiddenRefs(elements[i], set);
    kept.push_back(std::move(elements[i]));
  }
  return kept;
}

void scrubKeptObject(Json& object, const V08HiddenRefs& set) {
  for (const std::string_view observation : kObservationMembers) object.erase(observation);
  // This text and note_legibility are handled here because none of the object scrubbers called
  // below touches them.
  v08RewriteMember(object, "inscribed_text_cn", [](const Json& v) { return v08NonBlankCut(v, 120); });
  v08RewriteMember(object, "note_legibility", [](const Json& v) -> std::optional<Json> {
    const auto text = v08NonBlankText(v);
    if (!text) return std::nullopt;
    return Json(toValidUTF8(toLowerUnicode(*text)));
  });
  for (const ObjectScrub scrub : kObjectScrubs) scrub(object, set);
}

void scrubZonesAndObjects(Json& space, V08HiddenRefs& set) {
  const auto zones = space.find("zones");
  const auto objects = space.find("objects");
  const bool zoneList = zones != space.end() && zones->is_array();
  const bool objectList = objects != space.end() && objects->is_array();
  // A null value takes the place of a list that is missing or not an array; it yields no flags and
  // adds no ids.
  static const Json none;
  // Both lists are judged together before either is changed. An object can be withheld through a
  // zone, and a zone through an object it names as its container, so filtering one list first
  // would lose links.
  const V08Withheld withheld = v08WithholdZonesAndObjects(zoneList ? *zones : none, objectList ? *objects : none, set);
  if (zoneList) *zones = keptEntries(std::move(*zones), withheld.zones, set);
  if (objectList) {
    *objects = keptEntries(std::move(*objects), withheld.objects, set);
    for (Json& object : *objects) scrubKeptObject(object, set);
  }
}

void scrubStagingCorner(Json& space, const V08HiddenRefs& set) {
  // A received corner decides the matter: if it fails the scrub it is removed, and none is derived
  // in its place.
  if (const auto corner = space.find("staging_corner"); corner != space.end()) {
    if (auto kept = v08ScrubStagingCorner(*corner, &set)) {
      *corner = std::move(*kept);
    } else {
      space.erase(corner);
    }
    return;
  }
  // The derivation below is given no set, so a hidden corner has to be ruled out here.
  if (set.contains(kStagingCornerID)) return;
  // Both lists are already filtered at this point, so withheld objects add neither to the count
  // nor to the labels.
  if (auto derived = v08DeriveStagingCorner(v08Member(space, "zones"), v08Member(space, "objects"))) {
    space["staging_corner"] = std::move(*derived);
  }
}

// Hidden strings include the private-looking ones, so one walk serves both of the Part's tests.
bool openAct(const Json& act, const V08HiddenRefs& set) {
  return act.is_object() && !v08IsPrivateEntry(act) && !v08MatterContainsHiddenRef(act, set, 0);
}

void scrubMatterSpaceInPlace(Json& space, V08HiddenRefs& set) {
  // A caller's set may arrive without the drawer's id. It has to be in before the withholding
  // step, which follows it to whatever lies in the drawer.
  set.insert(std::string(kV08PrivateDrawerID));
  // This comes ahead of the other parts because it completes the set they test against. Run
  // earlier, they could keep names of places found to be hidden only here.
  scrubZonesAndObjects(space, set);
  v08RewriteMember(space, "zone_nicknames", [&set](const Json& v) { return v08ScrubZoneNicknames(v, set); });
  v08RewriteMember(space, "familiar_absence_cues",
                   [&set](const Json& v) -> std::optional<Json> { return v08ScrubFamiliarAbsenceCues(v, set); });
  v08RewriteMember(space, "workspace_scaffolds",
                   [&set](const Json& v) -> std::optional<Json> { return v08ScrubWorkspaceScaffolds(v, set); });
  v08RewriteMember(space, "active_arrangements",
                   [&set](const Json& v) -> std::optional<Json> { return v08ScrubActiveArrangements(v, set); });
  scrubStagingCorner(space, set);
  // An act is not rewritten: a private flag or a hidden string anywhere within it removes it, and
  // the others stay as they are.
  if (const auto acts = space.find("recent_acts"); acts != space.end() && acts->is_array()) {
    std::erase_if(acts->get_ref<Json::array_t&>(), [&set](const Json& act) { return !openAct(act, set); });
  }
  v08ScrubPreviewPlacement(space);
}

}  // namespace

Json v08ScrubFamiliarAbsenceCues(const Json& value, const V08HiddenRefs& set) {
  return rebuiltList(value, [&set](const Json& element) { return absenceCue(element, set); });
}

Json v08ScrubWorkspaceScaffolds(const Json& value, const V08HiddenRefs& set) {
  return rebuiltList(value, [&set](const Json& element) { return scaffold(element, set); });
}

Json v08ScrubActiveArrangements(const Json& value, const V08HiddenRefs& set) {
  return rebuiltList(value, [&set](const Json& element) { return arrangement(element, set); });
}

std::optional<Json> v08ScrubZoneNicknames(const Json& value, const V08HiddenRefs& set) {
  if (!value.is_object()) return std::nullopt;
  Json out = Json::object();
  for (const auto& [name, entry] : value.items()) {
    if (auto kept = nickname(name, entry, set)) {
      // The zone is copied out before the entry is moved. It becomes the new key in place of the
      // received one, so when two entries name the same zone the later one replaces the earlier.
      std::string zone = (*kept)["zone_id"].get<std::string>();
      out[std::move(zone)] = std::move(*kept);
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool v08StagingCornerLabelBlocked(std::string_view label, const V08HiddenRefs* set) {
  const std::string k = normalised(label);
  // Blank labels count as blocked. With a null set the id test still refuses private-looking text,
  // and the word search follows: "My Secret Box" becomes "my secret box" and is caught by
  // "secret".
  if (k.empty() || v08MatterRefersHidden(k, set)) return true;
  return std::any_of(kStagingCornerBlockedWords.begin(), kStagingCornerBlockedWords.end(),
                     [&k](std::string_view word) { return k.find(word) != std::string::npos; });
}

std::optional<Json> v08ScrubStagingCorner(const Json& value, const V08HiddenRefs* set) {
  if (!value.is_object() || normalised(jsonString(value, "zone_id")) != kStagingCornerID || v08IsPrivateEntry(value)) {
    return std::nullopt;
  }
  // The first test accepts only the corner's own id, so this one lookup settles whether the zone
  // is hidden.
  if (set != nullptr && set->contains(kStagingCornerID)) return std::nullopt;
  Json out{{"zone_id", kStagingCornerID}};
  put(out, "label_cn", cut(value, "label_cn", kStagingLabelRunes));
  putSlots(out, value);
  // These two are written as fixed values, whatever the received corner said.
  out["obligation_debt"] = 0;
  out["messy_guilt"] = false;
  put(out, "item_labels_cn", stagingLabels(v08Member(value, "item_labels_cn"), set));
  put(out, "note_cn", cut(value, "note_cn", 60));
  return out;
}

std::optional<Json> v08DeriveStagingCorner(const Json& zones, const Json& objects) {
  if (!zones.is_array()) return std::nullopt;
  const auto zone = std::find_if(zones.begin(), zones.end(), [](const Json& z) {
    return z.is_object() && normalised(jsonString(z, "zone_id")) == kStagingCornerID;
  });
  if (zone == zones.end()) return std::nullopt;
  // Builds a raw corner in the received form. Label, capacity and item labels go in unchecked,
  // because the final call cuts and tests them like those of a received corner.
  Json corner{{"zone_id", kStagingCornerID}};
  if (const auto label = v08NonBlankText(v08Member(*zone, "label_cn"))) corner["label_cn"] = *label;
  if (const auto capacity = v08PreviewInt(v08Member(*zone, "capacity_slots"))) corner["capacity_slots"] = *capacity;
  std::int64_t occupied = 0;
  Json labels = Json::array();
  if (objects.is_array()) {
    for (const Json& object : objects) {
      if (!object.is_object() || normalised(jsonString(object, "parent_id")) != kStagingCornerID) continue;
      // Objects without a label are counted too, so occupied_slots can be higher than the number
      // of labels, which also stop at 8.
      ++occupied;
      const auto label = v08NonBlankText(v08Member(object, "label_cn"));
      if (label && labels.size() < kStagingLabels) labels.push_back(*label);
    }
  }
  corner["occupied_slots"] = occupied;
  if (!labels.empty()) corner["item_labels_cn"] = std::move(labels);
  return v08ScrubStagingCorner(corner, nullptr);
}

// Copies the space and hands the temporary to the overload below, so the caller's value stays as
// it was.
Json v08ScrubMatterSpace(const Json& matterSpace, V08HiddenRefs* set) { return v08ScrubMatterSpace(Json(matterSpace), set); }

Json v08ScrubMatterSpace(Json&& matterSpace, V08HiddenRefs* set) {
  Json space = std::move(matterSpace);
  if (!space.is_object()) return space;
  V08HiddenRefs fresh;
  // A caller that passes a set gets it back grown by the withheld ids and can test other data with
  // it; without one, a local set serves this call alone.
  scrubMatterSpaceInPlace(space, set != nullptr ? *set : fresh);
  return space;
}

}  // namespace velkin
