/*
 * Builds the partner's copy of a neighbourhood document with recursive walks that return nothing
 * for a value to be left out, so that the object or list above drops it. generalWalk and
 * walkMember drive each other down the document, and walkMember hands the shelf and the booklets
 * over to walks with rules of their own. The source is only read: scrubPartnerV04Neighborhood
 * takes the finished copy, tidies its journey and season fields in place and stamps it last. The
 * v04 functions outside the unnamed namespace can also be used alone on a single entry, shelf,
 * journey or keeper.
 */
#include "features/neighbourhood/view/neighbourhood_scrub.h"

#include "common/text.h"
#include "features/neighbourhood/view/neighbourhood_season.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/privacy_filter.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

namespace velkin {

namespace {

// Counted in runes rather than bytes, so the cut cannot fall inside a multi-byte character.
constexpr std::size_t kTransitRunes = 80;

// A missing or non-boolean member matches neither value, so testing for false is not the opposite
// of testing for true: with `shared` null or "false", both tests fail.
bool flagIs(const Json& object, std::string_view key, bool value) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>() == value;
}

// The member is a string that, trimmed, equals one of the words in any case.
bool textFolds(const Json& object, std::string_view key, std::initializer_list<std::string_view> words) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  const std::string_view text = trimSpace(it->get_ref<const std::string&>());
  return std::any_of(words.begin(), words.end(), [text](std::string_view w) { return equalFoldUnicode(text, w); });
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// For comparing only: " Card_Text " is tested as "card_text", while the copies are written under
// the key as the source spells it.
std::string filterName(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

// ---- the general walk ----

bool inscriptionsWithheld(const Json& object) {
  // A boolean here settles the matter alone, even against `displayed` true. Without one, {shared:
  // false} withholds and {shared: false, displayed: true} does not.
  const auto shown = object.find("shared_or_displayed");
  if (shown != object.end() && shown->is_boolean()) return !shown->get<bool>();
  return flagIs(object, "shared", false) && !flagIs(object, "displayed", true);
}

// Declared ahead because walkMember needs both walks, and the general walk in turn comes back to
// walkMember through generalWalkObject.
std::optional<Json> generalWalk(const Json& value);
std::optional<Json> bookletWalk(const Json& value);

// What stands under place_booklet(s) when the booklet walk withholds the value (or it is null).
Json withheldBooklet(const Json& source) {
  if (source.is_array()) return Json::array();
  return Json{{"entries", Json::array()}, {"withheld_private", true}};
}

// One member of an object the general walk keeps, under its key in out (or nothing).
void walkMember(const std::string& key, const Json& member, Json& out) {
  if (key == "concern_tinted_shelf") {
    // A null shelf and a shelf that withholds itself both come back as null, and in either case
    // the key is not written.
    if (Json shelf = v04ScrubConcernTintedShelf(member); !shelf.is_null()) out[key] = std::move(shelf);
    return;
  }
  if (key == "place_booklet" || key == "place_booklets") {
    // Null is caught here because the booklet walk would pass it through as a plain value; a null
    // place_booklet thus comes out as the withheld object with empty entries.
    std::optional<Json> booklet = member.is_null() ? std::nullopt : bookletWalk(member);
    out[key] = booklet ? std::move(*booklet) : withheldBooklet(member);
    return;
  }
  if (std::optional<Json> walked = generalWalk(member)) out[key] = std::move(*walked);
}

Json generalWalkObject(const Json& object) {
  // Decided from the source object before any member is copied, so the result does not depend on
  // where the flags stand among the members.
  const bool withheld = inscriptionsWithheld(object);
  Json out = Json::object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string name = filterName(it.key());
    // The name is tested before the value is walked, so nothing below a private key is visited or
    // copied.
    if (isV04PrivateKeyName(it.key(), v04NeighborhoodPrivateKeys) || name.starts_with("unshared_")) continue;
    if (withheld && isOneOf(name, {"inscribed_text", "card_text", "inscription_body"})) continue;
    walkMember(it.key(), *it, out);
  }
  // Set after the loop, so it replaces a member of the same name copied from the source. It
  // appears for a null or empty inscribed_text too, since only the key's presence counts.
  if (withheld && object.contains("inscribed_text")) out["inscribed_text_withheld"] = true;
  // The projection copies its chosen members whole, without looking inside them. Running it on the
  // walked copy means private names nested in, say, ambient_changes are already gone.
  if (const auto life = out.find("shopkeeper_life"); life != out.end()) *life = v04ProjectShopkeeperLife(*life);
  return out;
}

// The walk's copy of value, or nothing for an object that withholds itself.
std::optional<Json> generalWalk(const Json& value) {
  if (value.is_object()) {
    // Only an object can withhold itself; a null or other plain value is copied as it is.
    if (v04WithholdsItself(value)) return std::nullopt;
    return generalWalkObject(value);
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) {
      // A withheld element leaves no gap: of three objects with the middle one withheld, two
      // remain and the last moves to index 1. Positions in the copy need not match the source.
      if (std::optional<Json> walked = generalWalk(element)) out.push_back(std::move(*walked));
    }
    return out;
  }
  return value;
}

// ---- the booklet walk ----

bool bookletWithheld(const Json& object) {
  // Stricter than the general walk: {public: false} or {is_private: true} removes an object here,
  // while the general walk would keep it.
  return flagIs(object, "shared_or_displayed", false) || isV04EntryUnshared(object);
}

// count and visible_count, where the booklet has them, follow its last list.
void recountBooklet(Json& booklet) {
  // There is no break, so a later list overwrites the counters set by an earlier one: with 2
  // entries and 5 items, count ends as 5. Reordering these names changes the result.
  for (const char* list : {"entries", "notes", "pages", "items", "booklets"}) {
    const auto it = booklet.find(list);
    if (it == booklet.end() || !it->is_array()) continue;
    const std::size_t n = it->size();
    for (const char* counter : {"count", "visible_count"}) {
      // A counter is overwritten only where the booklet already has it; none is added.
      if (const auto c = booklet.find(counter); c != booklet.end()) *c = n;
    }
  }
}

Json bookletWalkObject(const Json& object) {
  // In a booklet reached as a member, this flag removes only the written texts and the rest stays.
  // The same flag on a list element removes the whole element.
  const bool notesWithheld = flagIs(object, "note_shared", false);
  Json out = Json::object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string name = filterName(it.key());
    if (isV04PrivateKeyName(it.key(), v04NeighborhoodPrivateKeys) || isOneOf(name, {"private_count", "unshared_count"})) {
      continue;
    }
    if (notesWithheld && isOneOf(name, {"note", "text", "body", "content", "booklet_note"})) continue;
    if (std::optional<Json> walked = bookletWalk(*it)) out[it.key()] = std::move(*walked);
  }
  // Counts the filtered copy, not the source. With 3 entries of which 1 is withheld, count becomes
  // 2; the source's 3 would tell the partner that something was held back.
  recountBooklet(out);
  return out;
}

std::optional<Json> bookletWalk(const Json& value) {
  if (value.is_object()) {
    if (bookletWithheld(value)) return std::nullopt;
    return bookletWalkObject(value);
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) {
      // The note_shared test has to be made here, because bookletWalk would keep such an element
      // and only strip its texts.
      if (element.is_object() && (bookletWithheld(element) || flagIs(element, "note_shared", false))) continue;
      if (std::optional<Json> walked = bookletWalk(element)) out.push_back(std::move(*walked));
    }
    return out;
  }
  return value;
}

// ---- the shelf walk ----

// The walk's copy of value at its level; nothing for an object that withholds itself.
std::optional<Json> shelfWalk(const Json& value, int level) {
  // The shelf itself is level 0, so values at level 32 are still copied and those at level 33
  // become null. This also bounds the recursion.
  if (value.is_null() || level > kV04ShelfMaxDepth) return Json(nullptr);
  // An object element or member that comes back withheld or null is left out.
  const auto keep = [level](const Json& element) -> std::optional<Json> {
    std::optional<Json> walked = shelfWalk(element, level + 1);
    // The source element's type decides: an object that came back null, for instance from below
    // the depth limit, is dropped, while a null that was null in the source keeps its place in a
    // list.
    if (element.is_object() && (!walked || walked->is_null())) return std::nullopt;
    return walked;
  };
  if (value.is_object()) {
    if (v04WithholdsItself(value)) return std::nullopt;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (isV04PrivateKeyName(it.key(), v04ShelfPrivateKeys) || filterName(it.key()).starts_with("unshared_")) continue;
      if (std::optional<Json> walked = keep(*it)) out[it.key()] = std::move(*walked);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) {
      if (std::optional<Json> walked = keep(element)) out.push_back(std::move(*walked));
    }
    return out;
  }
  return value;
}

// ---- the keeper's life ----

// A new object of those of the keys that object has, not null.
Json presentMembers(const Json& object, std::initializer_list<std::string_view> keys) {
  // Works as an allow-list: a member added to the document stays out of the view until its name is
  // added to the caller's list. Values are copied whole, with nothing filtered inside them.
  Json out = Json::object();
  for (const std::string_view key : keys) {
    const auto it = object.find(key);
    if (it != object.end() && !it->is_null()) out[std::string(key)] = *it;
  }
  return out;
}

// When life[key] is a list: its objects, each reduced to the fields, under key in out.
void projectEntries(const Json& life, std::string_view key, std::initializer_list<std::string_view> fields, Json& out) {
  const auto it = life.find(key);
  if (it == life.end() || !it->is_array()) return;
  Json kept = Json::array();
  for (const Json& entry : *it) {
    // Elements that are not objects are dropped, but an object with none of the fields stays as
    // {}, so the list still shows that an entry exists.
    if (entry.is_object()) kept.push_back(presentMembers(entry, fields));
  }
  out[std::string(key)] = std::move(kept);
}

}  // namespace

bool v04WithholdsItself(const Json& object) {
  return object.is_object() && (flagIs(object, "private_only", true) || textFolds(object, "visibility", {"subject_only"}));
}

bool isV04EntryUnshared(const Json& entry) {
  if (!entry.is_object()) return false;
  // Any one sign is enough. `displayed` true only outweighs `shared` false; it does not help an
  // entry that is also private_only or has `public` false.
  return flagIs(entry, "private_only", true) || flagIs(entry, "is_private", true) ||
         textFolds(entry, "visibility", {"subject_only", "private"}) || flagIs(entry, "shared_with_partner", false) ||
         (flagIs(entry, "shared", false) && !flagIs(entry, "displayed", true)) || flagIs(entry, "public", false);
}

Json v04ScrubConcernTintedShelf(const Json& value) { return shelfWalk(value, 0).value_or(Json(nullptr)); }

void v04ScrubJourneyTransit(Json& journey) {
  if (!journey.is_object()) return;
  if (const auto place = journey.find("transit_location_cn"); place != journey.end()) {
    // A value that is not a string is treated as empty text, so it takes the same way out as a
    // blank one.
    const std::string text = place->is_string() ? trimmed(place->get_ref<const std::string&>()) : std::string();
    // The privacy check sees the whole trimmed text. Checking after the cut could miss whatever
    // beyond the 80th character makes it look private.
    if (text.empty() || v08MatterIDLooksPrivate(text)) {
      journey.erase(place);
    } else {
      *place = truncateRunes(text, kTransitRunes);
    }
  }
  if (const auto sheltered = journey.find("active_route_sheltered");
      sheltered != journey.end() && !sheltered->is_boolean()) {
    journey.erase(sheltered);
  }
}

Json v04ProjectShopkeeperLife(const Json& value) {
  // Returned unchanged, so a null keeper's life stays null instead of becoming an empty object.
  if (!value.is_object()) return value;
  Json out = presentMembers(value, {"shopkeeper_name", "current_task", "current_task_cn", "current_task_started_at",
                                    "ambient_changes", "privilege_boundary", "warehouse_access",
                                    "inventory_rewrite_authority"});
  projectEntries(value, "card_spot_suggestions",
                 {"suggestion_id", "card_id", "spot_note", "suggested_at", "status", "outcome_reason_cn", "resolved_at"},
                 out);
  projectEntries(value, "heard_rumors",
                 {"rumor_id", "source_name", "route_id", "claim_cn", "heard_at", "verified_firsthand",
                  "refutation_note_cn", "verification_note_cn"},
                 out);
  projectEntries(value, "remembered_interactions", {"kind", "ref_id", "note_cn", "at"}, out);
  return out;
}

Json scrubPartnerV04Neighborhood(const Json& doc) {
  if (!doc.is_object()) return nullptr;
  // A document that withholds itself becomes {} here and goes on through the same steps, so the
  // reply is then just the two stamps.
  Json view = generalWalk(doc).value_or(Json::object());
  if (const auto journey = view.find("journey"); journey != view.end()) v04ScrubJourneyTransit(*journey);
  v04KeepSeasonObservables(view);
  // Stamped after every other step, so values the document brought under these two names cannot
  // survive.
  view["view"] = "partner_default";
  view["private_text_included"] = false;
  return view;
}

}  // namespace velkin
