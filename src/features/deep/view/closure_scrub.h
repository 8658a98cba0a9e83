// The closure sections of the deep modules' documents cut down to the partner's view, and the key
// and entry rules every deep scrubber shares.
//
// Closure sections are what the companion wraps up, keeps or withholds: the chatless life review
// (runtime document), the unshown work box (cross-modal), six agency sections, three common-ground
// sections and the contact directory. The deep scrubbers (deep_scrub.h) hand them here.
//
// Rules shared by every function below:
//  - Values are decoded JSON. Key tests trim (Unicode white space) and lower-case (Unicode) the
//    key; keys that survive keep their spelling as received. Flags are read by their exact names,
//    and only a JSON boolean counts as true or false.
//  - A withheld object is one that is unshared (isV02MapUnshared) or a private entry
//    (v08IsPrivateEntry); it never reaches the partner, neither as a member nor as a list element.
//  - Every function builds new values and leaves its input alone, except the two section
//    scrubbers (scrubPartnerV02AgencyClosure, scrubPartnerV02CommonGroundClosure), which rewrite
//    the object they are given: callers pass a copy they own.
//  - Depth: a section's contents start at level 1; below level 64 values are handed on as they
//    are (the final scrubPartnerMapDeep of every caller still cuts them).
#pragma once

#include "common/json.h"

#include <functional>
#include <optional>
#include <string_view>

namespace velkin {

inline constexpr int kV02ScrubMaxDepth = 64;

// True for an object with private_only or is_private true, or shared, share_with_room or
// shared_with_partner false, or a visibility (trimmed, lower-cased) of subject_only, private,
// owner_only or solo_only. Anything that is not an object is not unshared.
bool isV02MapUnshared(const Json& object);
// Unshared or a private entry.
bool isV02Withheld(const Json& value);

// The next three take a key already trimmed and lower-cased.
// raw_count, kept_count, ..., hidden_..._count, ..._total_count and the like; never visible_count.
bool isV02ClosureHiddenCountKey(std::string_view key);
// turns, messages, chat_history, transcript, chat_..., verbatim_... and the like; never
// chat_omitted, chat_excluded or chatless_mode.
bool isV02ClosureChatKey(std::string_view key);
// path, filepath, or a name ending in _path or _filepath.
bool isV02PathKey(std::string_view key);

// Any key: subject-private for the partner, a v0.4 private name, a hidden count, a chat key (when
// chat is set), a path key (when path is set), or one of the kept or sealed note names. A blank
// key is not sensitive.
bool isV02ClosureSensitiveKey(std::string_view key, bool chat, bool path);

// The walk under every deep scrubber: a copy of value in which withheld objects are null (and
// dropped from their parent object or list), members whose key dropKey names are left out, and
// every new object is handed to finish (when given). A member that was null stays null. Values
// below level 64 are handed on as they are.
using V02KeyTest = std::function<bool(std::string_view key)>;
Json v02WithholdingWalk(const Json& value, const V02KeyTest& dropKey, void (*finish)(Json& object), int depth);

// A copy without sensitive keys and withheld objects at any depth; null for a withheld object.
// A member that was null stays null; one whose object was withheld is dropped.
Json v02ClosureScrubValue(const Json& value, bool chat, bool path, int depth);

// The chatless life review: no chat, no paths, trace sections without hidden counts, and the
// subject's private drawer shown only as {item_count: null, withheld: true[, present]}. Null for
// anything but an object, or a withheld one.
Json scrubPartnerV02ChatlessReview(const Json& review);

// An unshown-box item is public when it is an object that is not withheld, its curation_state is
// selected_to_show (trimmed, any case), it is not invalidated, withdrawn, disabled or removed at
// the source, and its status, when a string, is not one of the kept-away states.
bool isV02UnshownBoxItemPublic(const Json& item);
// The unshown work box: only its public items (as visible_items), its titles and stamps. Null for
// anything but an object, or a withheld one.
Json scrubPartnerV02UnshownBox(const Json& box);

// The elements of an agency section that the companion shared (shared is the boolean true), each
// scrubbed with chat and path keys and stamped shared true.
Json filterV02AgencyClosureSlice(const Json& list);
// Rewrites the six agency sections of an agency-depth view and drops its top-level hidden counts.
void scrubPartnerV02AgencyClosure(Json& object);

// The elements of a common-ground section that are objects and not withheld, each scrubbed with
// chat and path keys; with inferSimulated, one without a boolean is_simulated gets the inferred one.
Json scrubV02CommonGroundClosureSlice(const Json& list, bool inferSimulated);
// is_simulated when it is a boolean; else true when any of channel, channel_kind, kind, category,
// origin, author_id and source is a string that speaks of a simulation, an NPC or a town resident;
// else the fallback (also for anything but an object).
bool inferV02SimulatedFlag(const Json& object, bool fallback);
// One contact without its secrets and raw addresses, with is_simulated set; nothing for a value
// that is not a shared object.
std::optional<Json> scrubV02ContactDirectoryEntry(const Json& entry, bool defaultSimulated);
// The contact directory (an object of lists, or a list of contacts); null when withheld or of
// another type.
Json scrubV02ContactDirectory(const Json& directory);
// Rewrites the three common-ground sections and the contact directory, and drops top-level
// hidden counts.
void scrubPartnerV02CommonGroundClosure(Json& object);

}  // namespace velkin
