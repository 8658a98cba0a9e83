// Living-traces documents made from bytes, and the checks of their partner view: the room
// scrubber's fuzz target drives them, and a unit test runs them over fixed seeds (make test only
// replays the fuzz corpus).
//
// The generator builds a room of zones and objects and decides by its own rule, written apart from
// the scrubber's, what the partner may not see:
//  - an entry is withheld when it carries a private flag, its own id looks private (it holds
//    "private" or "hidden", or is "subject_private_drawer"), one of its reference members names
//    an id that looks private, or the place it lies in (parent_id, container_object_id, and for
//    an object zone_id) is a withheld entry or a private-looking id;
//  - hidden ids are those of the withheld entries, every private-looking id, and
//    "subject_private_drawer".
// Ids (in any letter case, some padded) stand only where the scrubber tests them against the
// hidden set: the reference members of zones and objects, assembled_into_id, assembled_parts_ids,
// a loan's return_target_id, the effective ids, carrier_chain, subject_association.text, the
// sub-lists' id members and the nickname keys, the staging corner's labels, and recent acts
// nested as deep as a decoded document may be. Labels and other texts are words of their own,
// never ids. Subject-private member names, hidden_ members and boundary states are scattered
// around them.
#pragma once

#include "common/json.h"

#include <cstdint>
#include <set>
#include <span>
#include <string>

namespace velkin {

struct GeneratedRoom {
  Json document;
  std::set<std::string> hiddenIds;    // trimmed and lower-cased
  std::set<std::string> withheldIds;  // own ids of the zones and objects that must be gone
  std::set<std::string> visibleIds;   // own ids of the zones and objects that must stay
};

// The same bytes give the same room; running out of bytes reads as zeros.
GeneratedRoom generateLivingTracesRoom(std::span<const std::uint8_t> bytes);

// What the scrubbed view of any document breaks ("" when nothing): it is an object stamped view
// "partner_default" and private_text_included false, and its boundary states (at the top and in
// the matter space) hold only storage_status (one of the five), zone_id, label_cn and item_count
// (null for PRIVATE and UNAVAILABLE, else null or a whole number of 0 or more).
std::string livingTracesViewFault(const Json& view);

// The same, and what the generated room promises: no withheld zone or object is left, every
// other one is; no string or member name of the matter space outside its zone_boundary_states
// equals a hidden id (trimmed and lower-cased); no member name anywhere is subject-private.
std::string livingTracesRoomFault(const GeneratedRoom& room, const Json& view);

}  // namespace velkin
