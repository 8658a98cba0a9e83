/*
 * Turns bytes into a document of zones and objects, together with the ids its partner view must
 * drop or keep, and checks a view against them. RoomBuilder makes the entries, adds their
 * references, settles which are withheld and only then writes the document around them. Each draw
 * goes through one shared Choices, so the order of the calls is part of the result: adding or
 * moving a draw changes what the later bytes mean. The checks return the first fault found as text
 * that says where it stands, and an empty string when there is none.
 */
#include "support/living_traces_rooms.h"

#include "common/text.h"
#include "living/kit/privacy_filter.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace velkin {

namespace {

constexpr std::string_view kPrivateDrawer = "subject_private_drawer";
// Does not look private by itself, but one zone may take it as its own id and then be withheld by
// a flag, a reference or its place.
constexpr std::string_view kStagingCorner = "home_staging_corner";

// Labels, notes and the like: never an id.
constexpr std::array<std::string_view, 12> kWords = {"书架", "茶杯",   "灰蓝围巾", "薄荷", "东窗台", "帆布包",
                                                     "旧信", "小台灯", "雨声",     "果酱", "门口",   "码头长椅"};
// Ids that name no entry of the room.
constexpr std::array<std::string_view, 3> kFreeCleanIds = {"street-lamp", "harbour", "town_square"};
// Each of these must pass looksPrivate(): build() adds them all to the hidden ids, and
// placeEntry() withholds an entry lying in one without testing the id.
constexpr std::array<std::string_view, 4> kFreePrivateIds = {kPrivateDrawer, "under-bed-hidden", "Private-Box",
                                                             "nook_HIDDEN"};

constexpr std::array<std::string_view, 8> kSubjectPrivateNames = {
    "internal_note", "private_mood", "raw_sensor", "secret_plan", "diary_excerpt", "solo_walk", "subject_only_note",
    "operation_key"};
constexpr std::array<std::string_view, 3> kFilteredNames = {"hidden_reason", "unshared_note", "private_count"};

// The ways an entry marks itself private.
const std::array<Json, 9>& privateFlags() {
  // Built on the first call and then shared. Each is an object with one member, so update() can
  // merge it into an entry, an association or an act.
  static const std::array<Json, 9> flags = {
      Json{{"visibility", "private"}},  Json{{"visibility", " Hidden "}},        Json{{"visibility", "subject_only"}},
      Json{{"private", true}},          Json{{"is_private", true}},              Json{{"private_only", true}},
      Json{{"shared", false}},          Json{{"shared_with_partner", false}},    Json{{"public", false}}};
  return flags;
}

// For a zone, zone_id is its own id and so cannot be a place, as it can for an object.
constexpr std::array<std::string_view, 2> kZonePlaces = {"parent_id", "container_object_id"};
constexpr std::array<std::string_view, 3> kObjectPlaces = {"parent_id", "container_object_id", "zone_id"};
// Here object_id is a reference, since a zone's own id stands under zone_id. The list for objects
// leaves it out, or a reference could take the place of the object's own id.
constexpr std::array<std::string_view, 5> kZoneRefs = {"target_parent_id", "target_id", "object_id", "home_parent_id",
                                                       "proposed_for_object_id"};
constexpr std::array<std::string_view, 4> kObjectRefs = {"target_parent_id", "target_id", "home_parent_id",
                                                         "proposed_for_object_id"};
constexpr std::array<std::string_view, 4> kRefLists = {"object_ids", "source_object_ids", "children_ids", "objects"};

// The form in which ids are compared: " ZONE-3 " and "\tZone-3" both become "zone-3". The id sets
// of a room hold this form, so a lookup must convert its text first.
std::string normalised(std::string_view id) { return toLowerUnicode(trimSpace(id)); }

// The generator's own test of an id that names a private place.
bool looksPrivate(std::string_view id) {
  // The test is on substrings after normalising, so "Obj-HIDDEN-4" and "Private-Box" both pass.
  const std::string k = normalised(id);
  return k == kPrivateDrawer || k.find("private") != std::string::npos || k.find("hidden") != std::string::npos;
}

// Choices read from the bytes; once they run out every choice is 0 and every chance false.
class Choices {
 public:
  // Keeps a view of the bytes, not a copy, so they must outlive this object.
  explicit Choices(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Takes one byte per call, whatever n is, and gives its remainder: byte 200 with n = 16 gives 8.
  // One byte cannot reach a result above 255.
  std::size_t below(std::size_t n) {
    const std::size_t byte = next_ < bytes_.size() ? bytes_[next_++] : 0;
    return n == 0 ? 0 : byte % n;
  }
  // The hit is the highest remainder, not 0, so that the zeros after the end of the bytes read as
  // false. oneIn(4) is true for the bytes 3, 7 and 11. This needs n above 1.
  bool oneIn(std::size_t n) { return below(n) == n - 1; }
  template <typename List>
  const auto& pick(const List& list) {
    // The list must not be empty: below(0) gives 0, and list[0] would not exist. The result refers
    // into the list.
    return list[below(list.size())];
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

// One zone or object while the room is being built. The id is kept in its plain spelling, while
// the one in json may be padded or in another letter case.
struct Entry {
  bool object = false;
  std::string id;
  Json json;
  // An index into entries_, smaller than the entry's own, or -1 when it lies in no entry.
  int place = -1;  // the earlier entry it lies in
  // Set for a private flag, an own id or reference that looks private, or a private-looking place
  // that is no entry.
  bool withheldByItself = false;
  // The final answer, which also counts the place; valid only once build() has settled it.
  bool withheld = false;
};

// Serves for one build() only, because entries_ grows and the bytes are used up on the way.
class RoomBuilder {
 public:
  explicit RoomBuilder(std::span<const std::uint8_t> bytes) : c_(bytes) {}

  GeneratedRoom build() {
    makeEntries();
    // A pass of its own, so that a reference can name a later entry as well as an earlier one. It
    // must come before the next loop, because a reference can withhold its entry.
    for (Entry& entry : entries_) addReferences(entry);
    // One pass is enough because a place comes before what lies in it: if entry 0 is withheld,
    // entry 1 lies in 0 and entry 2 in 1, all three are withheld.
    for (Entry& entry : entries_) {
      entry.withheld = entry.withheldByItself || (entry.place >= 0 && entries_[entry.place].withheld);
    }
    GeneratedRoom room;
    room.document = document();
    // Hidden even when nothing in the document uses them, as with the free private ids below.
    room.hiddenIds.insert(std::string(kPrivateDrawer));
    for (const std::string_view id : kFreePrivateIds) room.hiddenIds.insert(normalised(id));
    for (const Entry& entry : entries_) {
      // A withheld id goes into two sets: its entry must be gone from the lists, and its name from
      // the rest of the matter space.
      if (entry.withheld) room.hiddenIds.insert(normalised(entry.id));
      (entry.withheld ? room.withheldIds : room.visibleIds).insert(normalised(entry.id));
    }
    return room;
  }

 private:
  std::string word() { return std::string(c_.pick(kWords)); }

  // An id as a reference writes it: in another letter case, or with white space around it.
  std::string spelled(std::string_view id) {
    // Each spelling normalises back to the same id. In case 3 index 1 is the first letter after
    // the tab, so "zone-3" becomes "\tZone-3".
    switch (c_.below(4)) {
      case 1: return toUpperUnicode(id);
      case 2: return " " + std::string(id) + " ";
      case 3: {
        std::string out = "\t" + std::string(id);
        out[1] = asciiUpper(out[1]);
        return out;
      }
      default: return std::string(id);
    }
  }

  // Any id the room knows: an entry's (most often), a free one, or the staging corner's.
  std::string anyId() {
    // Five of the eight results, 0 to 4, name an entry. In a room without entries they fall back
    // to a clean free id, since pick() needs a list that is not empty.
    switch (c_.below(8)) {
      case 5: return spelled(c_.pick(kFreeCleanIds));
      case 6: return spelled(c_.pick(kFreePrivateIds));
      case 7: return spelled(kStagingCorner);
      default: return entries_.empty() ? spelled(c_.pick(kFreeCleanIds)) : spelled(c_.pick(entries_).id);
    }
  }

  Json idOrWord() { return c_.oneIn(3) ? Json(word()) : Json(anyId()); }

  // Holds from 0 to `most` ids, and the same id may come up more than once.
  Json idList(std::size_t most) {
    Json list = Json::array();
    for (std::size_t n = c_.below(most + 1); n > 0; --n) list.push_back(anyId());
    return list;
  }

  void scatterNames(Json& object) {
    // The right side of an assignment is evaluated first, so the word is drawn before the member
    // name.
    if (c_.oneIn(3)) object[std::string(c_.pick(kSubjectPrivateNames))] = word();
    if (c_.oneIn(4)) object[std::string(c_.pick(kFilteredNames))] = word();
  }

  // The index keeps own ids apart, so an id cannot be both withheld and visible.
  std::string ownId(bool object, std::size_t index) {
    const std::string n = std::to_string(index);
    switch (c_.below(10)) {
      case 7: return (object ? "obj-private-" : "zone-private-") + n;
      case 8: return (object ? "Obj-HIDDEN-" : "Zone-Hidden-") + n;
      case 9:
        // The corner's id has no index to keep it apart, so only the first zone that draws it gets
        // it. Objects and later zones fall through to a plain id.
        if (!object && !stagingCornerUsed_) {
          stagingCornerUsed_ = true;
          return std::string(kStagingCorner);
        }
        [[fallthrough]];
      default: return (object ? "obj-" : "zone-") + n;
    }
  }

  // The entries in the order they are made: each may lie in one made before it.
  void makeEntries() {
    // The count is drawn once, before the first entry, and is at most 15.
    for (std::size_t i = 0, n = c_.below(16); i < n; ++i) {
      Entry entry;
      entry.object = c_.below(3) != 0;
      entry.id = ownId(entry.object, i);
      entry.json = Json{{entry.object ? "object_id" : "zone_id", c_.oneIn(4) ? spelled(entry.id) : entry.id},
                        {"label_cn", word()}};
      entry.withheldByItself = looksPrivate(entry.id);
      if (c_.oneIn(6)) {
        // The flag is merged in and the entry marked in the same step; a flag without the mark
        // would make the checks expect the entry in the view.
        entry.json.update(c_.pick(privateFlags()));
        entry.withheldByItself = true;
      }
      // Comes before the push, so entries_ holds only earlier entries and none can lie in itself.
      placeEntry(entry);
      entries_.push_back(std::move(entry));
    }
  }

  void placeEntry(Entry& entry) {
    // The key is not matched to what it names: zone_id may name an object, and a zone may lie in
    // an object.
    const std::string key(entry.object ? c_.pick(kObjectPlaces) : c_.pick(kZonePlaces));
    switch (c_.below(6)) {
      case 1:
      case 2:
      case 3:
        // The first entry has nothing to lie in and stays without a place.
        if (entries_.empty()) return;
        entry.place = static_cast<int>(c_.below(entries_.size()));
        entry.json[key] = spelled(entries_[entry.place].id);
        return;
      case 4: entry.json[key] = spelled(c_.pick(kFreeCleanIds)); return;
      case 5: {
        const std::string_view id = c_.pick(kFreePrivateIds);
        entry.json[key] = spelled(id);
        // No entry stands for this place, so build() could not pass its state on through `place`;
        // the entry has to be marked here.
        entry.withheldByItself = true;
        return;
      }
      default: return;
    }
  }

  // Reference members beside the place, and the members that carry ids without placing the entry.
  void addReferences(Entry& entry) {
    for (std::size_t n = c_.below(3); n > 0; --n) {
      const bool list = c_.oneIn(2);
      const std::string key(list ? c_.pick(kRefLists) : entry.object ? c_.pick(kObjectRefs) : c_.pick(kZoneRefs));
      // Overwriting would lose an id already counted: a private-looking target_id replaced by a
      // clean one would leave the entry marked withheld with no reason for it in the document.
      if (entry.json.contains(key)) continue;
      // A single id is put in an array too, so that the loop below tests both forms; the last line
      // of the loop takes it out again.
      const Json ids = list ? idList(3) : Json::array({anyId()});
      // Only the look of the id counts. If zone-2 is withheld for a flag, an object whose
      // target_id is zone-2 stays visible, but the view must not name zone-2 in it.
      for (const Json& id : ids) entry.withheldByItself |= looksPrivate(id.get<std::string>());
      entry.json[key] = list ? ids : ids[0];
    }
    if (entry.object) addObjectMembers(entry.json);
    scatterNames(entry.json);
  }

  Json association() {
    Json out{{"text", idOrWord()}, {"by", c_.oneIn(2) ? "partner_side" : " Self "}};
    if (c_.oneIn(5)) out["sealed"] = true;
    // A flag here concerns the association alone and does not make the object around it withheld.
    if (c_.oneIn(5)) out.update(c_.pick(privateFlags()));
    return out;
  }

  // None of these ids touch withheldByItself: an object with a private-looking assembled_into_id
  // must stay in the view, without that id.
  void addObjectMembers(Json& object) {
    if (c_.oneIn(3)) object["assembled_into_id"] = anyId();
    if (c_.oneIn(3)) object["assembled_parts_ids"] = idList(3);
    if (c_.oneIn(3)) {
      object["loan_meta"] = Json{{"return_target_id", anyId()}, {"lender_label_cn", word()},
                                 {"source_ring", "ring-a"}, {"loan_status", "borrowed"}};
    }
    if (c_.oneIn(3)) object["effective_zone_id"] = anyId();
    if (c_.oneIn(3)) object["effective_place_id"] = anyId();
    if (c_.oneIn(3)) {
      Json chain = Json::array();
      // Up to nine links, each either an object with an object_id or the bare id.
      for (std::size_t n = c_.below(10); n > 0; --n) {
        if (c_.oneIn(2)) {
          chain.push_back(Json{{"object_id", anyId()}, {"label_cn", word()}});
        } else {
          chain.push_back(anyId());
        }
      }
      object["carrier_chain"] = std::move(chain);
    }
    if (c_.oneIn(3)) object["subject_association"] = association();
    if (c_.oneIn(4)) {
      object["sealed"] = c_.oneIn(2);
      object["bookmark_page"] = 12;
    }
  }

  Json shuffled(std::vector<Json> list) {
    // Swaps each position, from the last down, with a drawn one at or before it. Once the bytes
    // have run out the draw is 0, which turns [a, b, c] into [b, c, a], not the order made.
    for (std::size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[c_.below(i)]);
    return Json(std::move(list));
  }

  // Works on copies, so entries_ keeps its order. After the shuffle an entry may stand before the
  // place it lies in, and one pass from front to back would miss that it is withheld.
  Json entriesOf(bool objects) {
    std::vector<Json> list;
    for (const Entry& entry : entries_) {
      if (entry.object == objects) list.push_back(entry.json);
    }
    // A bare word among the zones, so not every element of the list is an object.
    if (!objects && c_.oneIn(4)) list.push_back(word());
    return shuffled(std::move(list));
  }

  Json absenceCues() {
    Json cues = Json::array();
    for (std::size_t n = c_.below(4); n > 0; --n) {
      Json cue{{"epistemic_state", c_.oneIn(4) ? " Witnessed_Empty " : "witnessed_empty"},
               {"zero_blame", c_.oneIn(6) ? Json("true") : Json(true)},
               {"label_cn", word()},
               {"expected_zone_id", anyId()},
               {"cue_cn", word()}};
      // Puts an id two containers down inside the cue, under a member that is not named as an id.
      if (c_.oneIn(2)) cue["seen"] = Json{{"where", Json::array({anyId()})}};
      scatterNames(cue);
      cues.push_back(std::move(cue));
    }
    return cues;
  }

  Json scaffolds() {
    Json list = Json::array();
    for (std::size_t n = c_.below(4); n > 0; --n) {
      Json scaffold{{"ready_domain", word()}, {"summary_cn", word()}};
      if (!c_.oneIn(4)) scaffold["zone_id"] = anyId();
      list.push_back(std::move(scaffold));
    }
    return list;
  }

  Json arrangements() {
    constexpr std::array<std::string_view, 3> patterns = {"row", " Stack ", "spiral"};
    Json list = Json::array();
    for (std::size_t n = c_.below(4); n > 0; --n) {
      Json arrangement{{"zone_or_carrier_id", anyId()}, {"pattern", c_.pick(patterns)}, {"member_ids", idList(4)}};
      if (c_.oneIn(2)) arrangement["arrangement_id"] = anyId();
      if (c_.oneIn(2)) arrangement["subject_association"] = association();
      list.push_back(std::move(arrangement));
    }
    return list;
  }

  Json nicknames() {
    Json out = Json::object();
    for (std::size_t n = c_.below(4); n > 0; --n) {
      Json nickname{{"nickname_cn", word()}, {"shared_with_partner", !c_.oneIn(4)}};
      // A zone_id may be absent, blank or an id, which are three different cases for a reader.
      if (c_.oneIn(2)) nickname["zone_id"] = c_.oneIn(3) ? Json("  ") : Json(anyId());
      // When the same key is drawn twice the later nickname replaces the earlier, so there may be
      // fewer than were drawn.
      out[c_.oneIn(4) ? word() : anyId()] = std::move(nickname);
    }
    return out;
  }

  Json stagingCorner() {
    Json labels = Json::array({word(), anyId(), "日记本"});
    return Json{{"zone_id", c_.oneIn(4) ? anyId() : spelled(kStagingCorner)},
                {"capacity_slots", 4},
                {"occupied_slots", 2},
                {"item_labels_cn", std::move(labels)}};
  }

  // An act whose steps nest `levels` containers deep, within the decode limit of the document
  // (document, matter space, acts and the act itself are the four levels above them).
  Json act(std::size_t index) {
    // The long draw gives at most kMaxJsonDepth - 4 levels, and the four containers around them
    // bring the whole to kMaxJsonDepth. A larger bound could make a document too deep to decode.
    const std::size_t levels = c_.oneIn(4) ? c_.below(static_cast<std::size_t>(kMaxJsonDepth) - 3) : c_.below(6);
    Json steps = idOrWord();
    for (std::size_t level = 0; level < levels; ++level) {
      // Wraps from the inside out, an array first: three levels around x give [{"detail": [x]}].
      steps = level % 2 == 0 ? Json::array({std::move(steps)}) : Json{{"detail", std::move(steps)}};
    }
    Json out{{"act_id", "act-" + std::to_string(index)}, {"intent_cn", word()}, {"steps", std::move(steps)}};
    if (c_.oneIn(6)) out.update(c_.pick(privateFlags()));
    scatterNames(out);
    return out;
  }

  Json boundaryStates() {
    // Padded, in mixed case or unknown: in the view the status must be exactly one of
    // kStorageStatuses, so many of these cannot pass through as they are.
    constexpr std::array<std::string_view, 8> statuses = {" private ", "PRIVATE", "occupied",    "EMPTY",
                                                          "available", "Unavailable", "lost", ""};
    // Of these, boundaryEntryFault() accepts only 3 and null in a view, and for a PRIVATE or
    // UNAVAILABLE entry only null.
    const std::array<Json, 6> counts = {Json(3), Json(3.0), Json(-1), Json("2"), Json(nullptr), Json(2.5)};
    const bool asList = c_.oneIn(4);
    Json out = asList ? Json::array() : Json::object();
    for (std::size_t n = c_.below(5); n > 0; --n) {
      Json entry{{c_.oneIn(3) ? "status" : "storage_status", c_.pick(statuses)}, {"item_count", c_.pick(counts)}};
      if (c_.oneIn(2)) entry["label_cn"] = word();
      if (c_.oneIn(3)) entry["zone_id"] = anyId();
      if (c_.oneIn(4)) entry["visibility"] = "private";
      scatterNames(entry);
      if (asList) {
        out.push_back(std::move(entry));
      } else {
        // The key is an id, possibly a hidden one; hiddenIdFault() leaves this member out.
        out[anyId()] = std::move(entry);
      }
    }
    return out;
  }

  Json microzone() {
    // Besides the scattered names, raw_sensor always stands here, two objects down under spots, so
    // a search of the top members alone would miss it.
    Json out{{"weather", word()}, {"lamp_on", c_.oneIn(2)}, {"preserved_work_ref", word()},
             {"salient_reasons", Json::array({word(), "hidden 心事", word()})},
             {"spots", {{"east", {{"light_quality", word()}, {"raw_sensor", 1}}}}}};
    if (c_.oneIn(2)) out["visibility"] = "shared";
    scatterNames(out);
    return out;
  }

  Json matterSpace() {
    // Both lists are written even when they are empty, because the check of the view takes a list
    // that is not there for a fault.
    Json space{{"zones", entriesOf(false)}, {"objects", entriesOf(true)}};
    if (c_.oneIn(2)) space["familiar_absence_cues"] = absenceCues();
    if (c_.oneIn(2)) space["workspace_scaffolds"] = scaffolds();
    if (c_.oneIn(2)) space["active_arrangements"] = arrangements();
    if (c_.oneIn(2)) space["zone_nicknames"] = nicknames();
    if (c_.oneIn(2)) space["staging_corner"] = stagingCorner();
    if (c_.oneIn(3)) space["zone_boundary_states"] = boundaryStates();
    if (c_.oneIn(3)) space[c_.oneIn(2) ? "read_status" : "matter_space_read_status"] = " ready ";
    Json acts = Json::array();
    for (std::size_t i = 0, n = c_.below(5); i < n; ++i) acts.push_back(act(i));
    space["recent_acts"] = std::move(acts);
    scatterNames(space);
    return space;
  }

  Json document() {
    Json doc{{"matter_space", matterSpace()}};
    if (c_.oneIn(2)) doc["zone_boundary_states"] = boundaryStates();
    if (c_.oneIn(2)) doc["matter_space_read_status"] = c_.oneIn(2) ? Json(" ok ") : Json("LOST");
    if (c_.oneIn(2)) doc["microzone_ecology"] = microzone();
    if (c_.oneIn(2)) doc["data"] = Json{{"microzone_ecology", microzone()}};
    // This id stands outside the matter space, where hiddenIdFault() does not look.
    if (c_.oneIn(3)) doc.update(Json{{"can_place", true}, {"slots_after", -1}, {"target_parent_id", anyId()}});
    if (c_.oneIn(3)) {
      doc["inscriptions_by_object"] = Json{{anyId(), Json::array()}, {anyId(), nullptr}, {anyId(), word()}};
    }
    scatterNames(doc);
    return doc;
  }

  Choices c_;
  // `place` holds indexes into this list, so entries may be appended but not moved or removed.
  std::vector<Entry> entries_;
  bool stagingCornerUsed_ = false;
};

constexpr std::array<std::string_view, 5> kStorageStatuses = {"EMPTY", "PRIVATE", "OCCUPIED", "AVAILABLE",
                                                              "UNAVAILABLE"};
constexpr std::array<std::string_view, 4> kBoundaryMembers = {"storage_status", "zone_id", "label_cn", "item_count"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Gives the first fault of one boundary entry. zone_id and label_cn may be absent, but
// storage_status and item_count must be there.
std::string boundaryEntryFault(const Json& entry, const std::string& where) {
  if (!entry.is_object()) return where + " is no object: " + entry.dump();
  for (const auto& [key, value] : entry.items()) {
    if (!oneOf(kBoundaryMembers, key)) return where + " holds " + key;
  }
  const Json* status = jsonMember(entry, "storage_status");
  if (status == nullptr || !status->is_string() || !oneOf(kStorageStatuses, status->get<std::string>())) {
    return where + " has the status " + (status ? status->dump() : "none");
  }
  const Json* count = jsonMember(entry, "item_count");
  if (count == nullptr) return where + " has no item_count";
  const bool withheld = *status == "PRIVATE" || *status == "UNAVAILABLE";
  // A count of 3 passes; 3.0 does not, being stored as a floating-point number, and neither does
  // -1.
  const bool wholeCount = count->is_number_integer() && count->get<std::int64_t>() >= 0;
  if (withheld ? !count->is_null() : !(count->is_null() || wholeCount)) {
    return where + " counts " + count->dump() + " for " + status->get<std::string>();
  }
  return {};
}

std::string boundaryStatesFault(const Json& holder, const std::string& where) {
  const Json* states = jsonMember(holder, "zone_boundary_states");
  // The member is optional, so its absence is no fault.
  if (states == nullptr) return {};
  if (!states->is_object() && !states->is_array()) return where + " is a " + states->type_name();
  for (auto it = states->begin(); it != states->end(); ++it) {
    // Only an object's iterator has a key; asking an array's for one would throw.
    const std::string at = states->is_object() ? where + "." + it.key() : where + "[]";
    if (std::string fault = boundaryEntryFault(*it, at); !fault.empty()) return fault;
  }
  return {};
}

// The steps matter_space, zones, [] and label_cn give "matter_space.zones[].label_cn": a list step
// takes no dot before it.
std::string placeOf(const std::vector<std::string_view>& path) {
  std::string place;
  for (const std::string_view step : path) {
    if (step != "[]" && !place.empty()) place += '.';
    place += step;
  }
  return place;
}

// Asks `found` about every member name and string within the value, and gives the first fault it
// names with the place where it stands. The place is spelled out only for a fault.
template <typename Found>
std::string searchTree(const Json& value, std::vector<std::string_view>& path, const Found& found) {
  if (value.is_string()) {
    const std::string fault = found(value.get_ref<const std::string&>(), false);
    return fault.empty() ? fault : placeOf(path) + fault;
  }
  if (!value.is_structured()) return {};
  for (auto it = value.begin(); it != value.end(); ++it) {
    // The path borrows the key from the value being searched, which must stay unchanged during the
    // walk.
    path.push_back(value.is_object() ? std::string_view(it.key()) : std::string_view("[]"));
    std::string fault = value.is_object() ? found(it.key(), true) : std::string();
    // A fault from the deeper call already begins with its place, so only a fault of the name
    // itself gets one here.
    fault = fault.empty() ? searchTree(*it, path, found) : placeOf(path) + fault;
    // Taken off before the return, so the caller gets its path back as it was, fault or not.
    path.pop_back();
    if (!fault.empty()) return fault;
  }
  return {};
}

// Searches the whole view, not just the matter space, and looks at member names only; a string
// value with such a text is no fault.
std::string subjectPrivateNameFault(const Json& view) {
  std::vector<std::string_view> path;
  return searchTree(view, path, [](std::string_view text, bool isName) {
    return isName && isSubjectPrivateKeyForPartner(text) ? std::string(" is subject-private") : std::string();
  });
}

// A string or member name of the matter space, its boundary states aside, that names a hidden id.
std::string hiddenIdFault(const Json& space, const std::set<std::string>& hidden) {
  std::vector<std::string_view> path{"matter_space"};
  for (const auto& [key, member] : space.items()) {
    if (key == "zone_boundary_states") continue;
    // searchTree() sees only what lies within a member, so the names at this level are tested
    // here.
    if (hidden.contains(normalised(key))) return "matter_space has a member named " + key;
    path.push_back(key);
    std::string fault = searchTree(member, path, [&hidden](std::string_view text, bool isName) {
      const std::string id = normalised(text);
      // The whole text must equal the id: " OBJ-PRIVATE-2 " is found, the same id inside a longer
      // sentence is not.
      return hidden.contains(id) ? std::string(isName ? " is a member named " : " names ") + id : std::string();
    });
    path.pop_back();
    if (!fault.empty()) return fault;
  }
  return {};
}

// The entries of the list that are left, by their own ids; a fault names a withheld one.
std::string entriesFault(const Json& space, const char* list, const char* idKey, const GeneratedRoom& room,
                         std::set<std::string>& left) {
  const Json* entries = jsonMember(space, list);
  if (entries == nullptr || !entries->is_array()) return std::string("matter_space.") + list + " is gone";
  for (const Json& entry : *entries) {
    const Json* id = jsonMember(entry, idKey);
    // Elements without an id of their own, such as a bare word, can be neither withheld nor
    // missing.
    if (id == nullptr || !id->is_string()) continue;
    const std::string own = normalised(id->get_ref<const std::string&>());
    if (room.withheldIds.contains(own)) return std::string("matter_space.") + list + " keeps " + own;
    left.insert(own);
  }
  return {};
}

}  // namespace

GeneratedRoom generateLivingTracesRoom(std::span<const std::uint8_t> bytes) { return RoomBuilder(bytes).build(); }

std::string livingTracesViewFault(const Json& view) {
  if (!view.is_object()) return std::string("the view is a ") + view.type_name();
  if (jsonString(view, "view") != "partner_default") return "the view is not stamped partner_default";
  const Json* included = jsonMember(view, "private_text_included");
  // Compared as JSON, so null, 0 or the text "false" is a fault as well.
  if (included == nullptr || *included != false) return "private_text_included is not false";
  if (std::string fault = boundaryStatesFault(view, "zone_boundary_states"); !fault.empty()) return fault;
  // A view without a matter space passes here, since this check is for any document;
  // livingTracesRoomFault() does require one.
  if (const Json* space = jsonObject(view, "matter_space")) {
    return boundaryStatesFault(*space, "matter_space.zone_boundary_states");
  }
  return {};
}

std::string livingTracesRoomFault(const GeneratedRoom& room, const Json& view) {
  // Comes first because it establishes that the view is an object, which the later steps build on.
  if (std::string fault = livingTracesViewFault(view); !fault.empty()) return fault;
  if (std::string fault = subjectPrivateNameFault(view); !fault.empty()) return fault;
  const Json* space = jsonObject(view, "matter_space");
  if (space == nullptr) return "the matter space is gone";
  std::set<std::string> left;
  if (std::string fault = entriesFault(*space, "zones", "zone_id", room, left); !fault.empty()) return fault;
  if (std::string fault = entriesFault(*space, "objects", "object_id", room, left); !fault.empty()) return fault;
  // Waits until both lists are read, since visibleIds holds zones and objects together.
  for (const std::string& id : room.visibleIds) {
    if (!left.contains(id)) return "the visible " + id + " is gone";
  }
  return hiddenIdFault(*space, room.hiddenIds);
}

}  // namespace velkin
