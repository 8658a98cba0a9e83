// The partner's view of the companion's neighbourhood and yard (the `data` of the day service's
// /api/phone/v04/neighborhood): for the neighbourhood route and for every reader that folds the
// document into its own reply (the room stage's snapshot and twists), each followed by the
// partner-safe writer.
//
// scrubPartnerV04Neighborhood(doc): null (or anything but an object) gives null; an object always
// gives a new object stamped `view` "partner_default" and `private_text_included` false:
//  1. the general walk of the document ({} when the document withholds itself);
//  2. the journey's transit place cut short (v04ScrubJourneyTransit);
//  3. the season fields held to their words and safe texts (v04KeepSeasonObservables);
//  4. the two stamps, over whatever the document had there.
//
// The general walk copies the document:
//  - an object withholds itself when `private_only` is true or `visibility` is "subject_only"
//    (trimmed, any case); it leaves its parent object or list;
//  - an object's inscriptions are withheld when `shared_or_displayed` is false, or, when that is
//    no boolean, when `shared` is false and `displayed` is not true: inscribed_text, card_text and
//    inscription_body go, and `inscribed_text_withheld` true comes when the object had
//    inscribed_text;
//  - members named by the v0.4 private rule with v04NeighborhoodPrivateKeys, or beginning with
//    "unshared_", go at every depth;
//  - concern_tinted_shelf takes the shelf walk (v04ScrubConcernTintedShelf; the key goes when it
//    gives null), place_booklet and place_booklets the booklet walk (a withheld booklet becomes
//    [] for a list, else {entries: [], withheld_private: true}), shopkeeper_life its projection
//    (v04ProjectShopkeeperLife).
// The booklet walk withholds an object that isV04EntryUnshared, or whose `shared_or_displayed` is
// false; a kept one loses private_count and unshared_count, and its note, text, body, content and
// booklet_note when `note_shared` is false; its count and visible_count (when it has them) are
// set to the length of its last list among entries, notes, pages, items and booklets. A booklet
// list drops the objects it withholds and those whose `note_shared` is false.
//
// Members that filter are compared trimmed and lower-cased; the deciding flags (private_only,
// is_private, visibility, shared_or_displayed, shared_with_partner, shared, displayed, public,
// note_shared), the places named above and the projection's fields are looked up exactly, and
// true and false mean JSON booleans: a flag of another type decides nothing. Copies keep every
// key as the source spells it. No function changes its input.
//
// The general and booklet walks have no depth limit of their own: documents come from the phone
// client, whose parser refuses nesting beyond kMaxJsonDepth. The shelf walk stops 32 levels below
// the shelf.
#pragma once

#include "common/json.h"

#include <array>
#include <string_view>

namespace velkin {

// Added to the v0.4 private rule (isV04PrivateKeyName) by the general and booklet walks.
inline constexpr std::array<std::string_view, 15> v04NeighborhoodPrivateKeys = {
    "moisture_pct",          "internal_moisture_pct", "unshared_notes",  "unshared_note",
    "active_concerns",       "concern_id",            "concern_ids",     "concern_text",
    "matched_concern_text",  "matched_concern",       "matched_concerns", "private_reason",
    "private_reasons",       "private_concern",       "private_concerns"};

// Left out by the shelf walk, besides the v0.4 private rule and "unshared_" names.
inline constexpr std::array<std::string_view, 13> v04ShelfPrivateKeys = {
    "active_concerns", "concern_id",       "concern_ids",      "concern_text",   "matched_concern_text",
    "matched_concern", "matched_concerns", "private_reason",   "private_reasons", "private_concern",
    "private_concerns", "internal_reason", "tint_reason_private"};

inline constexpr int kV04ShelfMaxDepth = 32;

Json scrubPartnerV04Neighborhood(const Json& doc);

// An object withholding itself from every v0.4 walk: `private_only` true, or `visibility`
// "subject_only" (trimmed, any case).
bool v04WithholdsItself(const Json& object);

// Whether an entry is not the partner's to see: `private_only` or `is_private` true;
// `visibility` (trimmed, any case) subject_only or private; `shared_with_partner` false; `shared`
// false while `displayed` is not true; or `public` false. Not for null or anything but an object.
bool isV04EntryUnshared(const Json& entry);

// The shelf walk from level 0: null stays null; below level 32 a value becomes null; an object
// that withholds itself gives null; other objects lose the names of v04ShelfPrivateKeys, of the
// v0.4 private rule and those beginning with "unshared_", and drop members and list elements
// that were objects and came back null.
Json v04ScrubConcernTintedShelf(const Json& value);

// A journey object in place: transit_location_cn kept trimmed and cut to 80 characters when it is
// a string, not blank and not private-looking (v08MatterIDLooksPrivate), else deleted;
// active_route_sheltered deleted unless it is a boolean.
void v04ScrubJourneyTransit(Json& journey);

// The bookstore keeper's life reduced to fixed fields (anything but an object as it is):
// shopkeeper_name, current_task, current_task_cn, current_task_started_at, ambient_changes,
// privilege_boundary, warehouse_access and inventory_rewrite_authority when present and not null;
// card_spot_suggestions, heard_rumors and remembered_interactions, when lists, as new objects of
// their objects with their own fixed fields (each when present and not null).
Json v04ProjectShopkeeperLife(const Json& value);

}  // namespace velkin
