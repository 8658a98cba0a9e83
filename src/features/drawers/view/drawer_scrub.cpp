/*
 * Cuts desk, keepsake and letter documents down to the partner's view. Each document function
 * turns a non-object into null, works on a copy, sets its stamps after copying so that they
 * replace incoming values, and reaches nested lists through rebuildMember and rebuiltList. Most
 * entries lose named members and keep the rest; the lockscreen and the partner's own drafts are
 * instead built from a list of permitted members. Pins and letters also go through the
 * delivered-text test.
 */
#include "features/drawers/view/drawer_scrub.h"

#include "common/text.h"
#include "features/drawers/view/delivered_text.h"

#include <algorithm>
#include <initializer_list>

namespace velkin {

namespace {

using Names = std::initializer_list<std::string_view>;

constexpr std::string_view kPartnerView = "partner_default";

bool named(std::string_view key, Names names) { return std::find(names.begin(), names.end(), key) != names.end(); }

// A copy of an object without the named members (exact names).
Json without(const Json& object, Names names) {
  Json out = Json::object();
  for (const auto& [key, value] : object.items()) {
    if (!named(key, names)) out[key] = value;
  }
  return out;
}

// The list rebuilt from its object entries by `cut`; other entries are dropped.
template <typename Cut>
Json rebuiltList(const Json& list, Cut cut) {
  Json out = Json::array();
  for (const Json& entry : list) {
    // The cut functions rely on this test, since they go through the entry's members by name.
    if (entry.is_object()) out.push_back(cut(entry));
  }
  return out;
}

// Applies `rebuild` to object[key] when that member is of the wanted kind.
template <typename Rebuild>
void rebuildMember(Json& object, const char* key, bool wantList, Rebuild rebuild) {
  const auto it = object.find(key);
  // `rebuild` gets the old value as const and returns a new one, which then takes its place. A
  // missing member is not created, and one of the other kind stays as it is.
  if (it != object.end() && (wantList ? it->is_array() : it->is_object())) *it = rebuild(*it);
}

Json cutRetainedShare(const Json& share) {
  Json out = without(share, {"text", "title", "body", "defer_condition", "dropped_reason"});
  // Both flags are set even when the share carried no text.
  out["body_withheld"] = true;
  out["text_withheld"] = true;
  return out;
}

Json cutBedsideNote(const Json& note) {
  Json out = without(note, {"title", "text", "body"});
  out["title_withheld"] = true;
  out["private_text_included"] = false;
  return out;
}

Json cutFridgePin(const Json& pin) {
  Json out = without(pin, {"title", "defer_condition", "dropped_reason", "path", "sha256"});
  // The test reads the original pin, and the cut is made on the copy. A delivered pin keeps its
  // text but still loses its title and path.
  if (!isTextDeliveredToPartner(pin, DeliveryGate::StatusAvailable)) withholdPartnerText(out);
  return out;
}

Json cutLetter(const Json& letter) {
  Json out = without(letter, {"title", "defer_condition", "dropped_reason"});
  const bool delivered = isTextDeliveredToPartner(letter, DeliveryGate::LetterDelivered);
  if (!delivered) withholdPartnerText(out);
  out["source_work_body_included"] = false;
  out["letter_type"] = nullptr;
  // This must follow withholdPartnerText, which erases the member: a withheld letter then shows
  // text as null, while a withheld pin has no text member.
  if (!delivered) out["text"] = nullptr;
  return out;
}

// All four keys appear in the result, null where missing, and a member outside this list does not
// get through.
Json cutLockscreen(const Json& lockscreen) {
  Json out = Json::object();
  for (const char* key : {"status", "has_lockscreen", "reason_code", "updated_at"}) {
    const auto it = lockscreen.find(key);
    out[key] = it == lockscreen.end() ? Json(nullptr) : *it;
  }
  return out;
}

bool isPartnerAuthored(const Json& draft) {
  const auto it = draft.find("author_side");
  // " Partner " counts as the partner. A draft whose author is missing or not a string does not,
  // and is dropped.
  return it != draft.end() && it->is_string() && equalFoldUnicode(trimSpace(it->get_ref<const std::string&>()), "partner");
}

Json cutOwnDraft(const Json& draft) {
  Json out = Json::object();
  for (const char* key : {"draft_id", "title", "body", "text", "postmark_place", "status", "drafted_at", "updated_at",
                          "cools_until", "cooling_hours", "remaining_cooling_seconds", "ready_to_post",
                          "revision_count"}) {
    // Unlike the lockscreen, a missing member stays missing. A member newly added to drafts has to
    // be listed here before the partner sees it.
    if (const auto it = draft.find(key); it != draft.end()) out[key] = *it;
  }
  out["author_side"] = "partner";
  return out;
}

// Does not use rebuildMember, which would let a value of another kind through: here a null or an
// object becomes an empty list.
void replaceOwnDrafts(Json& object) {
  if (const auto it = object.find("own_slow_letter_drafts"); it != object.end()) {
    *it = scrubPartnerOwnSlowLetterDrafts(*it);
  }
}

}  // namespace

Json scrubPartnerDeskNotes(const Json& notes) {
  if (!notes.is_object()) return nullptr;
  Json out = notes;
  out["view"] = kPartnerView;
  out["private_text_included"] = false;
  out["partner_preview_available"] = false;
  // The list sits one level down, so the outer object is copied and the inner member is rebuilt
  // within that copy.
  rebuildMember(out, "shares", false, [](const Json& shares) {
    Json copy = shares;
    rebuildMember(copy, "retained", true, [](const Json& list) { return rebuiltList(list, cutRetainedShare); });
    return copy;
  });
  rebuildMember(out, "tomorrow", false, [](const Json& tomorrow) {
    Json copy = tomorrow;
    rebuildMember(copy, "items", true, [](const Json& list) { return rebuiltList(list, cutBedsideNote); });
    return copy;
  });
  return out;
}

Json scrubPartnerKeepsakes(const Json& keepsakes) {
  if (!keepsakes.is_object()) return nullptr;
  Json out = without(keepsakes, {"subject_slow_letter_drafts", "subject_draft_count", "hidden_draft_count",
                                 "unshared_draft_count", "private_draft_count"});
  out["view"] = kPartnerView;
  rebuildMember(out, "lockscreen", false, cutLockscreen);
  rebuildMember(out, "fridge_pins", true, [](const Json& list) { return rebuiltList(list, cutFridgePin); });
  replaceOwnDrafts(out);
  return out;
}

Json scrubPartnerLetters(const Json& letters) {
  if (!letters.is_object()) return nullptr;
  Json out = Json::object();
  // Copied key by key because the names are compared trimmed and lower-cased; erasing by exact
  // name would miss " Hidden_Draft_Count".
  for (const auto& [key, value] : letters.items()) {
    if (!isSubjectSlowLetterDraftKey(key)) out[key] = value;
  }
  out["view"] = kPartnerView;
  out["letter_type_is_not_a_store"] = true;
  replaceOwnDrafts(out);
  // Runs after the drafts are replaced, so the count matches what is left: three drafts with one
  // from another author give 2. A count that was not sent is not added.
  if (out.contains("own_slow_letter_drafts") && out.contains("own_slow_letter_drafts_count")) {
    out["own_slow_letter_drafts_count"] = out["own_slow_letter_drafts"].size();
  }
  rebuildMember(out, "letters", true, [](const Json& list) { return rebuiltList(list, cutLetter); });
  return out;
}

Json scrubPartnerOwnSlowLetterDrafts(const Json& drafts) {
  Json out = Json::array();
  if (!drafts.is_array()) return out;
  for (const Json& draft : drafts) {
    if (draft.is_object() && isPartnerAuthored(draft)) out.push_back(cutOwnDraft(draft));
  }
  return out;
}

bool isSubjectSlowLetterDraftKey(std::string_view key) {
  // The lower-cased temporary lives until the whole expression ends, so the view that `named`
  // takes of it stays valid during the search. own_slow_letter_drafts is not in the list, so it is
  // copied and then filtered.
  return named(toLowerUnicode(trimSpace(key)),
               {"subject_slow_letter_drafts", "subject_draft_count", "hidden_draft_count", "unshared_draft_count",
                "private_draft_count", "total_draft_count", "slow_letter_draft_count"});
}

}  // namespace velkin
