// Which of the companion's zones and objects the partner may not see, and the tests that find a
// reference to one. The matter-space scrubber (v08_matter_space_scrub.h) is built on these.
//
// An entry of the matter space's zones or objects list is withheld when
//  - it is private by its own flags (v08IsPrivateEntry), its own id looks private
//    (v08MatterIDLooksPrivate), or it names a private-looking id in one of its reference members
//    (v08MatterRefsPrivateDrawer);
//  - or, closed over zones and objects together until nothing more joins, its own id, parent_id
//    or container_object_id (and, for an object, its zone_id) names a withheld entry: what lies in
//    a private place is private too.
// The ids of the withheld entries form the hidden-reference set: lower-cased and trimmed, always
// holding "subject_private_drawer". An id "is hidden" when, trimmed and lower-cased, it is not
// empty and either in the set or private-looking.
//
// Deep walks fail closed: finding nothing by level kV08MatterWalkMaxDepth is not enough, reaching
// past it counts as finding what they look for.
#pragma once

#include "common/json.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// Lower-cased, trimmed ids of the zones and objects the partner may not see.
using V08HiddenRefs = std::set<std::string, std::less<>>;

inline constexpr std::string_view kV08PrivateDrawerID = "subject_private_drawer";
inline constexpr int kV08MatterWalkMaxDepth = 48;

// Whether the text is hidden; with no set, whether it looks private. "" is not.
bool v08MatterRefersHidden(std::string_view text, const V08HiddenRefs* set);

// True when one of the entry's single reference members (zone_id, parent_id, target_parent_id,
// target_id, object_id, home_parent_id, container_object_id, proposed_for_object_id) is a string
// that looks private, or one of its id lists (object_ids, source_object_ids, children_ids,
// objects) holds such a string. False for anything that is not an object.
bool v08MatterRefsPrivateDrawer(const Json& entry);

// Whether any string within the value (member names aside) looks private, or is hidden; a value
// past level kV08MatterWalkMaxDepth counts as one. Callers start at depth 0.
bool v08MatterContainsPrivateRef(const Json& value, int depth);
bool v08MatterContainsHiddenRef(const Json& value, const V08HiddenRefs& set, int depth);

// Which elements of a zones and an objects list are withheld (true: withheld; elements that are
// not objects count as withheld), by position. The set grows by their ids until it is closed.
// A list that is not an array gives an empty vector.
struct V08Withheld {
  std::vector<bool> zones;
  std::vector<bool> objects;
};
V08Withheld v08WithholdZonesAndObjects(const Json& zones, const Json& objects, V08HiddenRefs& set);

// The set of a received matter space, before any filter ran: {"subject_private_drawer"} and the
// ids of every zone and object it withholds.
V08HiddenRefs v08MatterHiddenRefs(const Json& matterSpace);

// Removes from a kept entry every single reference member and every id-list element (a string)
// that names a hidden id.
void v08DropHiddenRefs(Json& entry, const V08HiddenRefs& set);

}  // namespace velkin
