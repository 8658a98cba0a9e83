/*
 * Builds the partner's copy of the echoes document in ordered passes. scrubPartnerEmergentEchoes
 * fixes the order and hands each known list to its own filter through replaceList. A filter pairs
 * a test of the entry with a function that either passes the entry on unchanged or rebuilds it
 * from a table of allowed fields, so unlisted members of a rebuilt entry fall away. The walk over
 * score names runs after the lists, on the whole view, and the stamp comes last. No state outlives
 * a call.
 */
#include "features/traces/echoes_scrub.h"

#include "common/text.h"
#include "features/traces/v08_entry_list.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"

#include <span>
#include <utility>

namespace velkin {

namespace {

constexpr int kScoreWalkMaxDepth = 48;
constexpr std::size_t kExactPageRefRunes = 24;

// A member that may be copied and the number of characters kept; a longer text is shortened, not
// refused.
struct CappedField {
  std::string_view name;
  std::size_t runes;
};

// This table is the whole list of plain texts a reinterpretation can show, so adding a row exposes
// that member to the partner. The array size must follow the rows: too small does not compile,
// while too large compiles and leaves rows with an empty name and a cap of 0.
constexpr std::array<CappedField, 18> kReinterpretationFields = {{
    {"reinterpretation_id", 96},
    {"episode_ref", 96},
    {"episode_title_cn", 80},
    {"target_ref", 96},
    {"target_title_cn", 80},
    {"title_cn", 80},
    {"original_fact_cn", 180},
    {"current_view_cn", 180},
    {"new_view_cn", 180},
    {"reinterpretation_cn", 180},
    {"summary_cn", 180},
    {"latest_trigger_summary_cn", 160},
    {"trigger_summary_cn", 160},
    {"preserved_reservation_cn", 160},
    {"appreciation_facet_cn", 160},
    {"visibility", 24},
    {"created_at", 40},
    {"updated_at", 40},
}};

constexpr std::array<CappedField, 8> kCraftFields = {{
    {"genealogy_id", 96},
    {"domain_tag", 48},
    {"problem_pattern_cn", 160},
    {"operation_cn", 160},
    {"outcome", 120},
    {"mismatch_boundary_cn", 160},
    {"shareable_tip_cn", 160},
    {"updated_at", 40},
}};

constexpr std::array<CappedField, 7> kRitualFields = {{
    {"ritual_id", 96},
    {"title_cn", 80},
    {"context_scope_cn", 120},
    {"origin_trace_cn", 160},
    {"variant_note_cn", 160},
    {"linked_genealogy_id", 96},
    {"updated_at", 40},
}};

// The member's text, trimmed, when it is a string that is not blank; "" otherwise.
std::string trimmedString(const Json& object, std::string_view key) { return v05Str(object, {key}); }

// The member's text, trimmed and lower-cased, when it is one of the set; "" otherwise.
std::string memberInSet(const Json& object, std::string_view key, V08ValueSet set) {
  // The lower-cased text is what gets returned, so " Confirmed " is written to the view as
  // "confirmed".
  std::string text = toLowerUnicode(trimmedString(object, key));
  return v08InSet(text, set) ? text : std::string();
}

// Only a JSON true counts; the string "true", the number 1 and an absent member all read as false,
// which keeps an entry with an unclear flag back.
bool isTrue(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A new object of the named members that are non-blank strings, trimmed and cut to their caps.
Json pickCapped(const Json& entry, std::span<const CappedField> fields) {
  // An absent, blank or non-string member leaves no key, so an entry with nothing usable comes out
  // as {} and can be recognised with empty().
  Json out = Json::object();
  for (const CappedField& field : fields) {
    if (const std::string text = trimmedString(entry, field.name); !text.empty()) {
      out[std::string(field.name)] = truncateRunes(text, field.runes);
    }
  }
  return out;
}

bool sharedObject(const Json& element) { return element.is_object() && !v08IsPrivateEntry(element); }

bool sharedVisibility(const Json& element) {
  return sharedObject(element) && toLowerUnicode(trimmedString(element, "visibility")) == "shared";
}

Json unchanged(const Json& element) { return element; }

Json rebuildReinterpretation(const Json& element) {
  Json entry = pickCapped(element, kReinterpretationFields);
  if (std::string status = memberInSet(element, "hypothesis_status", kV08HypothesisStatuses); !status.empty()) {
    entry["hypothesis_status"] = std::move(status);
  }
  // The reference depends on the flag: with exact_page_known "true" (a string) and exact_page_ref
  // "p. 12", the result carries exact_page_known false and no reference.
  const bool exactPage = isTrue(element, "exact_page_known");
  if (exactPage) {
    if (std::string ref = trimmedString(element, "exact_page_ref"); !ref.empty()) {
      entry["exact_page_ref"] = truncateRunes(ref, kExactPageRefRunes);
    }
  }
  // Both flags are written in every case, so a rebuilt reinterpretation is never empty, even when
  // none of its texts survived.
  entry["exact_page_known"] = exactPage;
  entry["shared_with_partner"] = true;
  return entry;
}

Json rebuildCraft(const Json& element) {
  return pickCapped(element, kCraftFields);
}

Json rebuildRitual(const Json& element) {
  Json entry = pickCapped(element, kRitualFields);
  if (std::string status = memberInSet(element, "status", kV08RitualStatuses); !status.empty()) {
    entry["status"] = std::move(status);
  }
  if (entry.empty()) return entry;  // nothing of its own to show: dropped
  // Fixed values, whatever the source entry says. They must follow the test for an empty entry,
  // because with them in place no entry would be empty.
  entry["omission_debt"] = 0;
  entry["auto_declared_by_count"] = false;
  return entry;
}

// "score" matches anywhere in the name, the other three only as the whole name: "Trust_Score" and
// " Intimacy " are score keys, "intimacy_note" is not.
bool isScoreKey(std::string_view key) {
  const std::string k = toLowerUnicode(trimSpace(key));
  return k.find("score") != std::string::npos || k == "favorability" || k == "intimacy" || k == "affinity";
}

// The list under `key` replaced by its filtered form; when `always` is false, only a member that
// is there.
void replaceList(Json& view, const char* key, bool always, Json (*filter)(const Json&)) {
  // A member that is present goes through the filter whatever its type, null included; only an
  // absent one depends on `always`.
  const auto it = view.find(key);
  if (it == view.end()) {
    if (always) view[key] = Json::array();
    return;
  }
  *it = filter(*it);
}

}  // namespace

KeptEntry v08EmergentKeepSharedVisibility(const Json& value) {
  if (!sharedVisibility(value)) return {};
  return {value, true};
}

Json v08EmergentFilterSharedVisibility(const Json& value) {
  // The test passed below accepts every element, and the choice is made here instead: a refused
  // entry becomes null, which filterV08Entries is relied on to leave out.
  const auto keptAsItIs = [](const Json& element) {
    KeptEntry kept = v08EmergentKeepSharedVisibility(element);
    return kept.kept ? std::move(kept.entry) : Json();
  };
  return filterV08Entries(value, [](const Json&) { return true; }, keptAsItIs);
}

Json v08EmergentFilterActiveSharedLingeringThreads(const Json& value) {
  // All three conditions must hold, so a thread with status "active" but no active_now true is
  // held back.
  const auto activeNow = [](const Json& element) {
    return sharedVisibility(element) && isTrue(element, "active_now") &&
           toLowerUnicode(trimmedString(element, "status")) == "active";
  };
  return filterV08Entries(value, activeNow, unchanged);
}

Json v08EmergentFilterSharedWithPartner(const Json& value) {
  const auto sharedWithPartner = [](const Json& element) {
    return sharedObject(element) && isTrue(element, "shared_with_partner");
  };
  return filterV08Entries(value, sharedWithPartner, rebuildReinterpretation);
}

Json v08EmergentFilterSharedCraftGenealogy(const Json& value) {
  // The gate is shared_tip_only alone; visibility is not consulted, unlike for the rituals.
  const auto sharedTip = [](const Json& element) { return sharedObject(element) && isTrue(element, "shared_tip_only"); };
  return filterV08Entries(value, sharedTip, rebuildCraft);
}

Json v08EmergentFilterSharedPersonalRituals(const Json& value) {
  return filterV08Entries(value, sharedVisibility, rebuildRitual);
}

Json v08EmergentStripScoreKeysDeep(const Json& value, int depth) {
  if (!value.is_structured()) return value;
  // Plain values have already returned above, so the limit touches containers only: a string
  // directly inside a level 48 array is still copied, while an object there is at level 49 and
  // becomes null. Its key or array position stays.
  if (depth > kScoreWalkMaxDepth) return nullptr;
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(v08EmergentStripScoreKeysDeep(element, depth + 1));
    return out;
  }
  Json out = Json::object();
  for (const auto& [key, member] : value.items()) {
    // The member is skipped before its value is walked, so everything nested under a score name
    // goes with it.
    if (!isScoreKey(key)) out[key] = v08EmergentStripScoreKeysDeep(member, depth + 1);
  }
  return out;
}

Json scrubPartnerEmergentEchoes(const Json& document) {
  if (document.is_null()) return nullptr;
  Json view = v08FilterPrivateDeepDepth(document, 0);
  // The list steps look up and add members by name, which needs an object; an array or plain value
  // therefore starts again as {}.
  if (!view.is_object()) view = Json::object();

  replaceList(view, "future_self_questions", true, v08EmergentFilterSharedVisibility);
  replaceList(view, "style_and_interest_sparks", true, v08EmergentFilterSharedVisibility);
  replaceList(view, "memory_reinterpretations", true, v08EmergentFilterSharedWithPartner);
  replaceList(view, "day_directions", false, v08EmergentFilterSharedVisibility);
  replaceList(view, "lingering_threads", false, v08EmergentFilterActiveSharedLingeringThreads);
  replaceList(view, "craft_genealogy", false, v08EmergentFilterSharedCraftGenealogy);
  replaceList(view, "personal_rituals", false, v08EmergentFilterSharedPersonalRituals);

  view = scrubPartnerMapDeep(v08EmergentStripScoreKeysDeep(view, 0));
  if (!view.is_object()) view = Json::object();
  // Written after all the passes, so members of the same names in the document cannot override the
  // stamp.
  view["view"] = "partner_default";
  view["private_text_included"] = false;
  return view;
}

}  // namespace velkin
