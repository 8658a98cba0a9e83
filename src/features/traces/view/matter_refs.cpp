/*
 * Works out which zones and objects are withheld and tests or strips references to them.
 * Withholding takes in the zones first and then the objects, noting under which ids each entry
 * could be withheld, and close() then follows hidden ids from entry to entry until no new one
 * turns up. The ids found go into the caller's set, which the hidden-reference tests and
 * v08DropHiddenRefs read afterwards. Those give full answers only once the set is closed, so the
 * withholding step has to come first.
 */
#include "features/traces/view/matter_refs.h"

#include "common/text.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/privacy_filter.h"

#include <array>
#include <deque>
#include <map>
#include <optional>

namespace velkin {

namespace {

constexpr std::array<std::string_view, 8> kSingleRefs = {
    "zone_id",        "parent_id",          "target_parent_id", "target_id",
    "object_id",      "home_parent_id",     "container_object_id", "proposed_for_object_id"};
constexpr std::array<std::string_view, 4> kIdLists = {"object_ids", "source_object_ids", "children_ids", "objects"};

// Ids enter the set and are looked up in this one form, so " Desk-1 " and "desk-1" are the same
// id.
std::string normalisedId(std::string_view text) { return toLowerUnicode(trimSpace(text)); }

const std::string* stringMember(const Json& entry, std::string_view key) {
  const Json* member = jsonMember(entry, key);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

// The member's id, trimmed and lower-cased; "" when it is not a string.
std::string idMember(const Json& entry, std::string_view key) {
  const std::string* text = stringMember(entry, key);
  return text != nullptr ? normalisedId(*text) : std::string();
}

// The id must already be normalised, because the set lookup is exact. A null set leaves just the
// test of how the id looks.
bool hiddenNormalised(const std::string& id, const V08HiddenRefs* set) {
  if (id.empty()) return false;
  return (set != nullptr && set->contains(id)) || v08MatterIDLooksPrivate(id);
}

// The walk behind both Contains tests: whether a string within the value is `found`.
template <typename Found>
bool containsString(const Json& value, int depth, const Found& found) {
  // Level 48 is still looked into, and a value at level 49 counts as a find. The same check bounds
  // the recursion.
  if (depth > kV08MatterWalkMaxDepth) return true;
  if (value.is_string()) return found(value.get_ref<const std::string&>());
  if (value.is_array() || value.is_object()) {
    for (const Json& inner : value) {
      if (containsString(inner, depth + 1, found)) return true;
    }
  }
  return false;
}

// Withholds entries and grows the set: a withheld entry's own id joins the set, and every entry
// that names a hidden id as its own id or as its place is withheld in turn. Entries are numbered
// in the order they are added.
class Withholding {
 public:
  explicit Withholding(V08HiddenRefs& set) : set_(set) {}

  void add(const Json& element, bool isObject) {
    const std::size_t index = ownIds_.size();
    // Every element gets an index, even one that is no object, so that the flags line up with the
    // positions in the lists.
    ownIds_.push_back(idMember(element, isObject ? "object_id" : "zone_id"));
    withheld_.push_back(false);
    if (!element.is_object()) {
      withheld_[index] = true;  // not an entry at all: dropped, naming nothing
      return;
    }
    std::vector<std::string> names = {ownIds_[index], idMember(element, "parent_id"),
                                      idMember(element, "container_object_id")};
    if (isObject) names.push_back(idMember(element, "zone_id"));
    // This looks at more members than the names above, but only at how their ids look: a
    // private-looking target_id withholds the entry, while one that is merely in the set does not
    // and is taken out later by v08DropHiddenRefs.
    bool byItself = v08IsPrivateEntry(element) || v08MatterRefsPrivateDrawer(element);
    for (std::string& id : names) {
      if (id.empty()) continue;
      // The look test comes before the emplace, which moves the id away. The id is recorded even
      // for an entry already found private; withhold() ignores the repeat.
      byItself = byItself || v08MatterIDLooksPrivate(id);
      namedBy_.emplace(std::move(id), index);
    }
    if (byItself) withhold(index);
  }

  // Withholds whatever names an id of the set, until nothing more joins; then the flags by
  // position.
  std::vector<bool> close() {
    // Starts from the whole set, including ids the caller put there. Say it holds
    // "subject_private_drawer", zone z1 has that as parent_id, object o1 has zone_id z1 and object
    // o2 has container_object_id o1: z1 is withheld and its id queued, then o1 through z1, then o2
    // through o1.
    for (const std::string& id : set_) pending_.push_back(id);
    while (!pending_.empty()) {
      const std::string id = std::move(pending_.front());
      pending_.pop_front();
      const auto [first, last] = namedBy_.equal_range(id);
      // withhold() adds to the set and the queue but leaves namedBy_ alone, so this range stays
      // valid throughout.
      for (auto it = first; it != last; ++it) withhold(it->second);
    }
    return withheld_;
  }

 private:
  void withhold(std::size_t index) {
    // Stopping here lets cycles end: two objects that name each other as container are each
    // handled once.
    if (withheld_[index]) return;
    withheld_[index] = true;
    // An id that was in the set already is not queued again, since close() seeds the queue from
    // the set. An entry without an id is still withheld but has nothing to pass on.
    if (!ownIds_[index].empty() && set_.insert(ownIds_[index]).second) pending_.push_back(ownIds_[index]);
  }

  V08HiddenRefs& set_;
  std::vector<std::string> ownIds_;
  std::vector<bool> withheld_;
  std::multimap<std::string, std::size_t, std::less<>> namedBy_;  // an id -> the entries it withholds
  std::deque<std::string> pending_;                                // ids joined, not yet followed
};

}  // namespace

bool v08MatterRefersHidden(std::string_view text, const V08HiddenRefs* set) {
  return hiddenNormalised(normalisedId(text), set);
}

bool v08MatterRefsPrivateDrawer(const Json& entry) {
  if (!entry.is_object()) return false;
  for (const std::string_view key : kSingleRefs) {
    if (const std::string* id = stringMember(entry, key); id != nullptr && v08MatterIDLooksPrivate(*id)) return true;
  }
  for (const std::string_view key : kIdLists) {
    const Json* list = jsonMember(entry, key);
    if (list == nullptr || !list->is_array()) continue;
    for (const Json& element : *list) {
      if (element.is_string() && v08MatterIDLooksPrivate(element.get_ref<const std::string&>())) return true;
    }
  }
  return false;
}

bool v08MatterContainsPrivateRef(const Json& value, int depth) {
  return containsString(value, depth, [](const std::string& text) { return v08MatterIDLooksPrivate(text); });
}

bool v08MatterContainsHiddenRef(const Json& value, const V08HiddenRefs& set, int depth) {
  return containsString(value, depth, [&set](const std::string& text) { return v08MatterRefersHidden(text, &set); });
}

V08Withheld v08WithholdZonesAndObjects(const Json& zones, const Json& objects, V08HiddenRefs& set) {
  Withholding withholding(set);
  const std::size_t zoneCount = zones.is_array() ? zones.size() : 0;
  for (std::size_t i = 0; i < zoneCount; ++i) withholding.add(zones[i], false);
  if (objects.is_array()) {
    for (const Json& object : objects) withholding.add(object, true);
  }
  std::vector<bool> flags = withholding.close();
  // Flags come in the order of adding, zones first: with 2 zones and 3 objects, the first 2 of the
  // 5 flags are the zones' and the last 3 the objects'.
  const auto split = flags.begin() + static_cast<std::ptrdiff_t>(zoneCount);
  return {std::vector<bool>(flags.begin(), split), std::vector<bool>(split, flags.end())};
}

V08HiddenRefs v08MatterHiddenRefs(const Json& matterSpace) {
  V08HiddenRefs set{std::string(kV08PrivateDrawerID)};
  if (matterSpace.is_object()) {
    // The flags returned are not needed here; the call is made for the ids it adds to the set.
    v08WithholdZonesAndObjects(v08Member(matterSpace, "zones"), v08Member(matterSpace, "objects"), set);
  }
  return set;
}

void v08DropHiddenRefs(Json& entry, const V08HiddenRefs& set) {
  if (!entry.is_object()) return;
  for (const std::string_view key : kSingleRefs) {
    const auto it = entry.find(key);
    if (it != entry.end() && it->is_string() && v08MatterRefersHidden(it->get_ref<const std::string&>(), &set)) {
      entry.erase(it);
    }
  }
  for (const std::string_view key : kIdLists) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_array()) continue;
    // Elements that are not strings stay, and a list that loses all its elements stays as an empty
    // list.
    std::erase_if(it->get_ref<Json::array_t&>(), [&set](const Json& element) {
      return element.is_string() && v08MatterRefersHidden(element.get_ref<const std::string&>(), &set);
    });
  }
}

}  // namespace velkin
