/*
 * Rewrites groups of members on one matter-space object in place, so that each rewritten member
 * ends up checked and shortened or gone. The v08ScrubObject functions hand a member to a small
 * rule that returns either a new value or nullopt, and v08RewriteMember applies the answer. Nested
 * values such as the loan, the transcribed source and the subject association are built afresh
 * from named members, so whatever else they carried is left behind. The hidden-id set is only read
 * here and has to be complete beforehand. The tea and bookmark scrubber must run before the
 * posture one, which erases flags that both read.
 */
#include "features/traces/view/matter_object_scrub.h"

#include "common/clock.h"
#include "common/text.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/privacy_filter.h"

#include <algorithm>
#include <array>

namespace velkin {

namespace {

constexpr std::size_t kIdRunes = 96;
constexpr std::size_t kLabelRunes = 80;
constexpr std::size_t kCarrierSteps = 8;
// The markers are written in lower case because they are searched for in lower-cased text; one
// with a capital letter would never match.
constexpr std::array<std::string_view, 5> kPathMarkers = {"c:", "%appdata%", "%userprofile%", "file:", R"(\\?\)"};

using Keep = std::optional<Json>;

// Both bounds are included, and a number outside them is refused, not clamped: with 1 to 24, a 24
// stays and a 25 gives nullopt.
Keep wholeNumberIn(const Json& value, std::int64_t lo, std::int64_t hi) {
  const auto n = v08PreviewInt(value);
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return Json(*n);
}

// The trimmed, lower-cased member of the set.
Keep setMember(const Json& value, V08ValueSet set) {
  if (!value.is_string()) return std::nullopt;
  std::string key = toLowerUnicode(trimSpace(value.get_ref<const std::string&>()));
  // The comparison is exact and the key is already lower-cased, so the sets have to hold
  // lower-case entries for a match.
  if (std::find(set.begin(), set.end(), key) == set.end()) return std::nullopt;
  return Json(std::move(key));
}

// An id that is not blank and not hidden, cut to n.
Keep visibleId(const Json& value, const V08HiddenRefs& set, std::size_t n) {
  const auto id = v08NonBlankText(value);
  // The test sees the id before the cut. Cutting first could turn a long id that is in the set
  // into a shorter one that no longer matches it.
  if (!id || v08MatterRefersHidden(*id, &set)) return std::nullopt;
  return Json(v08CutText(*id, n));
}

// A label that is not blank and does not look private, cut to n.
Keep visibleLabel(const Json& value, std::size_t n) {
  const auto label = v08NonBlankText(value);
  if (!label || v08MatterIDLooksPrivate(*label)) return std::nullopt;
  return Json(v08CutText(*label, n));
}

// A text that is not blank and names no file or URL, cut to n.
Keep textNoPath(const Json& value, std::size_t n) {
  const auto text = v08NonBlankText(value);
  if (!text || v08MatterLooksLikeLoanPath(*text)) return std::nullopt;
  return Json(v08CutText(*text, n));
}

// A refused value writes no key at all, not a null, and that is what lets the rebuilders below use
// out.empty() to tell that nothing was kept.
void put(Json& out, std::string_view key, Keep value) {
  if (value) out[std::string(key)] = std::move(*value);
}

// A member of an object, when there is one.
const Json* member(const Json& object, std::string_view key) { return jsonMember(object, key); }

Keep rebuiltTranscribedSource(const Json& source) {
  if (!source.is_object()) return std::nullopt;
  Json out = Json::object();
  if (const Json* v = member(source, "version_id")) put(out, "version_id", v08NonBlankCut(*v, 64));
  if (const Json* v = member(source, "snapshot_excerpt_cn")) put(out, "snapshot_excerpt_cn", v08NonBlankCut(*v, 120));
  if (const Json* v = member(source, "transcribed_at")) put(out, "transcribed_at", v08NonBlankCut(*v, 40));
  if (const Json* v = member(source, "artifact_id")) put(out, "artifact_id", visibleLabel(*v, 80));
  if (out.empty()) return std::nullopt;
  return out;
}

// Filters element by element: a blank or hidden id costs that element alone, and the rest keep
// their order. When nothing is left the result is nullopt, so no empty list stays behind.
Keep visibleIdList(const Json& value, const V08HiddenRefs& set) {
  if (!value.is_array()) return std::nullopt;
  Json kept = Json::array();
  for (const Json& element : value) {
    if (Keep id = visibleId(element, set, kIdRunes)) kept.push_back(std::move(*id));
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

Keep patchNote(const Json& value) {
  const auto note = v08NonBlankText(value);
  // An overlong note is dropped whole, unlike the labels and ids here, which are cut: 120
  // characters pass, 121 do not.
  if (!note || runeCount(*note) > 120) return std::nullopt;
  return Json(toValidUTF8(*note));
}

// Each member is tested on its own, so a loan with a refused lender label can still keep its
// status. The loan as a whole goes only when it is not an object or when no member passed.
Keep rebuiltLoan(const Json& loan, const V08HiddenRefs& set) {
  if (!loan.is_object()) return std::nullopt;
  Json out = Json::object();
  if (const Json* ring = member(loan, "source_ring"); ring != nullptr && ring->is_string()) {
    // A token is taken whole or not at all: "paper-ring" stays, while "paper ring" comes back as
    // "" because of the space, and the key is then not written.
    if (std::string token = v08MatterCleanLoanToken(ring->get_ref<const std::string&>(), 32); !token.empty()) {
      out["source_ring"] = std::move(token);
    }
  }
  if (const Json* lender = member(loan, "lender_label_cn")) {
    const auto label = v08NonBlankText(*lender);
    if (label && !v08MatterLooksLikeLoanPath(*label) && !v08MatterIDLooksPrivate(*label)) {
      out["lender_label_cn"] = v08CutText(*label, 40);
    }
  }
  if (const Json* target = member(loan, "return_target_id")) {
    const auto id = v08NonBlankText(*target);
    // Both tests read the id before it becomes a token. The value written is the lower-cased
    // token, the same form in which ids stand in the hidden set.
    if (id && !v08MatterLooksLikeLoanPath(*id) && !v08MatterRefersHidden(*id, &set)) {
      if (std::string token = v08MatterCleanLoanToken(*id, kIdRunes); !token.empty()) out["return_target_id"] = token;
    }
  }
  if (const Json* due = member(loan, "due_at")) put(out, "due_at", textNoPath(*due, 40));
  if (const Json* status = member(loan, "loan_status")) put(out, "loan_status", setMember(*status, v08LoanStatuses));
  for (const char* flag : {"ownership_preserved", "shopkeeper_received"}) {
    // A false is kept just like a true, and alone is enough to keep the loan; the string "true" is
    // not a boolean and is left out.
    if (const Json* value = member(loan, flag); value != nullptr && value->is_boolean()) out[flag] = *value;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

Keep scaldingUntil(const Json& value) {
  const auto text = v08NonBlankText(value);
  // Parsing serves only as a check: what is kept is the text, not a time formatted anew.
  if (!text || v08MatterLooksLikeLoanPath(*text) || v08MatterIDLooksPrivate(*text) || !parseRFC3339(*text)) {
    return std::nullopt;
  }
  return Json(v08CutText(*text, 40));
}

// One of the three flags is enough. They must still be on the object at this call, so it has to
// happen before v08ScrubObjectPostureFields erases them.
bool pageWithheld(const Json& object) {
  return jsonBool(object, "sealed") || jsonBool(object, "read_withheld") || jsonBool(object, "anchor_page_withheld");
}

// One step of a carrier chain: an object with a visible id or label, or a visible id.
Keep carrierStep(const Json& step, const V08HiddenRefs& set) {
  // A bare string is taken as an id and stays a bare string, so a kept chain may mix strings and
  // objects.
  if (step.is_string()) return visibleId(step, set, kIdRunes);
  if (!step.is_object()) return std::nullopt;
  Json out = Json::object();
  if (const Json* id = member(step, "object_id")) put(out, "object_id", visibleId(*id, set, kIdRunes));
  if (const Json* label = member(step, "label_cn")) put(out, "label_cn", visibleLabel(*label, kLabelRunes));
  if (out.empty()) return std::nullopt;
  return out;
}

Keep carrierChain(const Json& value, const V08HiddenRefs& set) {
  if (!value.is_array()) return std::nullopt;
  Json kept = Json::array();
  for (const Json& step : value) {
    // The limit counts kept steps, not steps read: of ten good steps whose second is hidden, the
    // first and the third to ninth are kept, eight in all.
    if (kept.size() == kCarrierSteps) break;
    if (Keep entry = carrierStep(step, set)) kept.push_back(std::move(*entry));
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Folds the accepted spellings into two words. The returned views point at string literals, so
// they outlive the local string; an empty view means that no "by" is written, while the
// association itself still stands.
std::string_view associationSide(const Json& association) {
  const std::string by = toLowerUnicode(trimSpace(jsonString(association, "by")));
  if (by == "partner" || by == "partner_side") return "partner";
  if (by == "self" || by == "owner" || by == "subject" || by == "subject_side") return "subject";
  return {};
}

}  // namespace

void v08ScrubObjectCraftFields(Json& object, const V08HiddenRefs& set) {
  v08RewriteMember(object, "material_units", [](const Json& v) { return wholeNumberIn(v, 1, 24); });
  v08RewriteMember(object, "assembly_role", [](const Json& v) { return setMember(v, v08AssemblyRoles); });
  v08RewriteMember(object, "fit_status", [](const Json& v) { return setMember(v, v08FitStatuses); });
  v08RewriteMember(object, "wear_state", [](const Json& v) { return setMember(v, v08WearStates); });
  v08RewriteMember(object, "assembled_into_id", [&set](const Json& v) { return visibleId(v, set, kIdRunes); });
  v08RewriteMember(object, "assembled_parts_ids", [&set](const Json& v) { return visibleIdList(v, set); });
  v08RewriteMember(object, "patch_note_cn", patchNote);
  v08RewriteMember(object, "transcribed_source", rebuiltTranscribedSource);
}

void v08ScrubObjectLoanMeta(Json& object, const V08HiddenRefs& set) {
  v08RewriteMember(object, "loan_meta", [&set](const Json& v) { return rebuiltLoan(v, set); });
}

void v08ScrubObjectTeaBookmarkFields(Json& object, const V08HiddenRefs& /*set*/) {
  v08RewriteMember(object, "scalding_until_iso", scaldingUntil);
  v08RewriteMember(object, "scalding_wait_minutes", [](const Json& v) { return wholeNumberIn(v, 1, 240); });
  // Read once, ahead of the rewrites that capture it. The flags are left on the object here
  // because the posture scrubber needs them again for anchor_page.
  const bool withheld = pageWithheld(object);
  v08RewriteMember(object, "bookmark_page", [withheld](const Json& v) {
    return withheld ? std::nullopt : wholeNumberIn(v, 1, 2000);
  });
  v08RewriteMember(object, "revisit_offset", [withheld](const Json& v) {
    return withheld ? std::nullopt : wholeNumberIn(v, -2000, 2000);
  });
}

void v08ScrubObjectPostureFields(Json& object, const V08HiddenRefs& set) {
  v08RewriteMember(object, "placement_relation", [](const Json& v) { return setMember(v, v08PlacementRelations); });
  v08RewriteMember(object, "posture_tag", [](const Json& v) { return setMember(v, v08PostureTags); });
  // This has to come before the erase below: with the flags gone, pageWithheld would answer false
  // and a withheld anchor_page would stay.
  const bool withheld = pageWithheld(object);
  v08RewriteMember(object, "anchor_page", [withheld](const Json& v) {
    return withheld ? std::nullopt : wholeNumberIn(v, 1, 2000);
  });
  for (const char* flag : {"sealed", "read_withheld", "anchor_page_withheld"}) object.erase(flag);
  v08RewriteMember(object, "subject_association", [&set](const Json& v) { return v08ScrubSubjectAssociation(v, set); });
}

void v08ScrubObjectContinuityFields(Json& object, const V08HiddenRefs& set) {
  for (const char* id : {"effective_zone_id", "effective_place_id"}) {
    v08RewriteMember(object, id, [&set](const Json& v) { return visibleId(v, set, kIdRunes); });
  }
  for (const char* label : {"effective_zone_label_cn", "effective_place_label_cn"}) {
    v08RewriteMember(object, label, [](const Json& v) { return visibleLabel(v, kLabelRunes); });
  }
  v08KeepIfBoolean(object, "carried_on_journey");
  v08RewriteMember(object, "carrier_chain", [&set](const Json& v) { return carrierChain(v, set); });
}

std::optional<Json> v08ScrubSubjectAssociation(const Json& value, const V08HiddenRefs& set) {
  if (!value.is_object() || v08IsPrivateEntry(value) || jsonBool(value, "sealed") || jsonBool(value, "withheld")) {
    return std::nullopt;
  }
  // The text is the one member that is required. A missing or refused "by" or "at" is merely left
  // out of the result.
  const Json* text = member(value, "text");
  const auto said = text != nullptr ? v08NonBlankText(*text) : std::nullopt;
  if (!said || v08MatterRefersHidden(*said, &set)) return std::nullopt;
  Json out{{"text", v08CutText(*said, 120)}};
  if (const std::string_view side = associationSide(value); !side.empty()) out["by"] = side;
  if (const Json* at = member(value, "at")) put(out, "at", textNoPath(*at, 40));
  return out;
}

std::string v08MatterCleanLoanToken(std::string_view text, std::size_t max) {
  std::string token = toLowerUnicode(trimSpace(text));
  // all_of also holds for an empty string, hence the separate check below. Text that passes is
  // plain ASCII, so its size in bytes is its count of characters too.
  const bool clean = std::all_of(token.begin(), token.end(), [](char c) {
    return isAsciiLower(c) || isAsciiDigit(c) || c == '_' || c == '-';
  });
  if (token.empty() || token.size() > max || !clean) return {};
  return token;
}

bool v08MatterLooksLikeLoanPath(std::string_view text) {
  const std::string_view t = trimSpace(text);
  // Blank text has to leave here, since front() on an empty view is undefined.
  if (t.empty()) return false;
  // A separator counts wherever it stands, so "3/4" is taken for a path as well. Because of the
  // trim, leading blanks cannot keep a "~" or "." from being first.
  if (t.find('/') != std::string_view::npos || t.find('\\') != std::string_view::npos ||
      t.find("://") != std::string_view::npos || t.front() == '~' || t.front() == '.') {
    return true;
  }
  // This catches texts without a separator, such as "C:notes", which becomes "c:notes" and holds
  // the marker "c:".
  const std::string lower = toLowerUnicode(t);
  return std::any_of(kPathMarkers.begin(), kPathMarkers.end(),
                     [&lower](std::string_view marker) { return lower.find(marker) != std::string::npos; });
}

}  // namespace velkin
