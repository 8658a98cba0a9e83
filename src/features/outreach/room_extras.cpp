/*
 * Turns five phone reads into the sections of the room reply beside the shelf, desk and photos.
 * populateRoomDisplayExtras drives it: story and decision entries are filtered, shaped into one
 * common footprint form and offered to a shared DayFootprints, which enforces the limit and drops
 * repeats. Palettes and keepsakes go through their partner scrubber first and are then selected by
 * their own flags. In these lists a key whose entries were all filtered out does not end the
 * search; the next key is tried.
 */
#include "features/outreach/room_extras.h"

#include "common/text.h"
#include "features/deep/view/deep_scrub.h"
#include "features/drawers/view/drawer_scrub.h"
#include "features/outreach/v07_pick.h"
#include "living/kit/privacy_filter.h"

#include <string_view>

namespace velkin {

namespace {

constexpr std::size_t kFootprintLimit = 10;
// Lower than kFootprintLimit and applied separately, because receipts do not pass through
// addDayFootprint.
constexpr std::int64_t kReceiptLimit = 8;

// The first of the keys whose value in the document is a non-empty list.
const Json* firstNonEmptyList(const Json& document, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    // An empty list does not stop the search: with `story_items` [] and two entries in `items`,
    // the result is `items`.
    if (const Json* value = jsonMember(document, key); value && value->is_array() && !value->empty()) return value;
  }
  return nullptr;
}

std::string orElse(std::string first, std::string second) { return first.empty() ? second : first; }

Json storyFootprint(const Json& item) {
  // Scrubbed before anything is picked, so every field below comes from the scrubbed copy.
  // `rationale` and `reason` draw on the same keys in opposite order: with because "rain" and
  // reason "walk", the rationale is "rain" and the reason "walk".
  const Json a = scrubPartnerMapDeep(item);
  return Json{
      {"summary", v07PickStr(a, {"summary", "title", "narrative", "text", "label"})},
      {"action", v07PickStr(a, {"action", "kind", "activity"})},
      {"rationale", orElse(v07PickStr(a, {"because", "because_tag", "rationale", "reason"}),
                           v07JoinReasonCodes(jsonMemberOrNull(a, "reason_codes")))},
      {"reason", v07PickStr(a, {"reason", "because", "because_tag"})},
      {"location_name", v07PickStr(a, {"place_name", "location_name", "place"})},
      {"at", v07PickStr(a, {"at", "created_at", "recorded_at"})},
      {"source", "today_story"},
  };
}

Json decisionFootprint(const Json& item) {
  const Json a = scrubPartnerMapDeep(item);
  // The joined codes stand in for both the rationale and the reason, so a decision that carries
  // only codes still has text and passes the empty check in addDayFootprint.
  const std::string codes = v07JoinReasonCodes(jsonMemberOrNull(a, "reason_codes"));
  return Json{
      {"summary", v07PickStr(a, {"chosen_action", "selected_candidate_ref", "decision", "summary", "title"})},
      {"action", v07PickStr(a, {"action", "decision", "selected_candidate_ref", "decision_route"})},
      {"decision", jsonMemberOrNull(a, "decision")},
      {"selected_candidate_ref", jsonMemberOrNull(a, "selected_candidate_ref")},
      {"reason_codes", jsonMemberOrNull(a, "reason_codes")},
      {"rationale", orElse(v07PickStr(a, {"rationale", "because", "because_tag"}), codes)},
      {"reason", orElse(v07PickStr(a, {"reason"}), codes)},
      {"location_name", v07PickStr(a, {"location_name", "place_name"})},
      {"at", v07PickStr(a, {"decided_at", "created_at", "at"})},
  };
}

void addFootprintsFrom(DayFootprints& list, const Json* items, Json (*shape)(const Json&)) {
  if (!items) return;
  for (const Json& item : *items) {
    // The subject-only check must see the raw item: the shaped footprint holds a fixed set of keys
    // and no longer shows how the entry was marked.
    if (item.is_object() && !isSubjectOnlyEntry(item)) addDayFootprint(list, shape(item));
  }
}

void addReceiptFootprints(DayFootprints& list, const std::vector<ActionReceiptEntry>& receipts) {
  for (const ActionReceiptEntry& receipt : receipts) {
    // Called with an empty list, so at most eight receipts are taken. They are appended directly,
    // with neither the repeat check nor the empty-text check.
    if (list.items.size() >= static_cast<std::size_t>(kReceiptLimit)) break;
    list.items.push_back(Json{{"summary", receipt.label}, {"rationale", receipt.detail}, {"at", receipt.recordedAt}});
  }
}

std::optional<Json> workbenchOf(const PhoneReply& read) {
  if (!v07ReadAnswered(read)) return std::nullopt;
  const Json* w = jsonObject(read.doc->members(), "data");
  // The document itself serves as the workbench only when it has no `ok` member. An envelope such
  // as {"ok": true} without a `data` object gives nothing, and the reply keeps its start value.
  if (!w && !jsonMember(read.doc->members(), "ok")) w = &read.doc->members();
  if (!w) return std::nullopt;
  return Json{{"schema", jsonMemberOrNull(*w, "schema")},
              {"read_only", true},
              {"view", "partner_default"},
              {"state", jsonMemberOrNull(*w, "state")},
              {"has_materials", jsonMemberOrNull(*w, "has_materials")},
              {"counts", jsonMemberOrNull(*w, "counts")},
              {"status", jsonMemberOrNull(*w, "status")},
              {"updated_at", jsonMemberOrNull(*w, "updated_at")},
              {"no_obligation", true},
              {"local_only", true}};
}

bool keepsakeHidden(const Json& keepsake, bool fridgePin) {
  // `scope` is read as the alternative to `visibility`, and the comparison ignores ASCII case, so
  // "Private" hides an entry too.
  const std::string visibility = toLowerASCII(v07PickStr(keepsake, {"visibility", "scope"}));
  if (visibility == "private" || visibility == "subject_only" || visibility == "secret") return true;
  if (jsonBool(keepsake, "private_only")) return true;
  // Withheld text hides a fridge pin only; under the other keys such a keepsake is still listed.
  return fridgePin && jsonBool(keepsake, "text_withheld");
}

Json sharedPalettesOfRead(const PhoneReply& read) {
  if (!v07ReadAnswered(read)) return Json::array();
  // The share flag is looked up in this scrubbed view, so a palette is listed only if the flag
  // survives the scrubbing.
  const Json view = scrubPartnerV02Crossmodal(v07WorkingDocument(read.doc->members()));
  return view.is_object() ? sharedPalettesOf(view) : Json::array();
}

Json keepsakesOf(const PhoneReply& read) {
  Json out = Json::array();
  if (!v07ReadAnswered(read)) return out;
  const Json view = scrubPartnerKeepsakes(v07WorkingDocument(read.doc->members()));
  for (std::string_view key : {"keepsakes", "fridge_pins", "items", "entries"}) {
    const Json* list = jsonMember(view, key);
    if (!list || !list->is_array()) continue;
    for (const Json& keepsake : *list) {
      if (keepsake.is_object() && !isSubjectOnlyEntry(keepsake) && !keepsakeHidden(keepsake, key == "fridge_pins")) {
        out.push_back(scrubPartnerMapDeep(keepsake));
      }
    }
    // Decided by what was kept, not by what was found: if `keepsakes` holds one private entry,
    // nothing is kept and `fridge_pins` is tried next.
    if (!out.empty()) break;
  }
  return out;
}

}  // namespace

void addDayFootprint(DayFootprints& list, Json footprint) {
  if (list.items.size() >= kFootprintLimit) return;
  const std::string summary = v07PickStr(footprint, {"summary", "action"});
  const std::string rationale = v07PickStr(footprint, {"rationale", "reason"});
  if (summary.empty() && rationale.empty()) return;
  // "Walk" at "09:00" gives "walk|09:00", so a later "WALK" at the same time is refused. A
  // footprint with only a rationale gives "|" and skips the repeat check.
  const std::string key = toLowerUnicode(summary + "|" + v07PickStr(footprint, {"at"}));
  if (key != "|" && !list.seen.insert(key).second) return;
  list.items.push_back(std::move(footprint));
}

Json sharedPalettesOf(const Json& crossmodalView) {
  Json out = Json::array();
  for (std::string_view key : {"palette_studies", "palettes", "studies"}) {
    const Json* list = jsonMember(crossmodalView, key);
    if (!list || !list->is_array()) continue;
    for (const Json& palette : *list) {
      if (palette.is_object() && jsonBool(palette, "share_with_room")) out.push_back(palette);
    }
    if (!out.empty()) break;
  }
  return out;
}

void populateRoomDisplayExtras(Json& reply, const RoomExtrasReads& reads, DayFootprints& footprints,
                               const std::function<std::vector<ActionReceiptEntry>()>& receipts) {
  // Stories are offered before decisions into the same list, so they take the places first and win
  // when both carry the same summary and time. Decisions are offered even when stories were
  // listed.
  if (v07ReadAnswered(reads.todayStory)) {
    const Json& story = v07WorkingDocument(reads.todayStory.doc->members());
    addFootprintsFrom(footprints, firstNonEmptyList(story, {"story_items", "items", "entries"}), storyFootprint);
  }
  if (!reads.decisions.failed() && reads.decisions.doc) {
    const Json& decisions = v07WorkingDocument(reads.decisions.doc->members());
    addFootprintsFrom(footprints, firstNonEmptyList(decisions, {"decisions", "items", "entries"}), decisionFootprint);
  }
  // Tests what was accepted, not whether the reads worked: if every entry was filtered out, the
  // receipts are still fetched.
  if (footprints.items.empty() && receipts) addReceiptFootprints(footprints, receipts());
  reply["day_footprints"] = footprints.items;

  if (std::optional<Json> workbench = workbenchOf(reads.workbench)) reply["workbench"] = std::move(*workbench);
  reply["shared_palettes"] = sharedPalettesOfRead(reads.crossmodal);
  reply["keepsakes"] = keepsakesOf(reads.keepsakes);
}

}  // namespace velkin
