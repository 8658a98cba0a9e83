// The partner's view of the day service's living-agency and world-commitments documents, which
// are written for the companion's own side.
//
// Living agency: a blind choice stays sealed until it is revealed (before that the partner sees
// only whether the companion has committed, and the seal's hash); growth stances show only when
// the companion shared them; repurposed objects, the companion's own categories and its
// capability gaps show only entries marked shared. World commitments: lists show only public
// entries, venue notices only those the partner could have observed, and the language-model
// bridge only its host, its names and whether a key is set.
//
// Both document scrubbers strip sensitive keys (agency_redaction.h) from the document, rewrite
// their members, pass the program-wide partner filter, and stamp view "partner_default",
// private_text_included false and llm_calls 0. Entries are judged by their own flags before they
// are stripped: the strip would take private_only, a name it counts as private, away. The lists they rewrite are always
// present (empty when missing). Nothing is modified in place; a null document gives null.
//
// Rules used throughout:
//  - private entry: v08IsPrivateEntry (living/kit/privacy_filter.h);
//  - shared taxonomy entry: an object that is not private and whose visibility is absent, null or
//    "shared" (trimmed, any case); any other visibility, "public" included, hides it;
//  - list shape: a non-list gives an empty list; elements that are not objects are dropped; the
//    kept ones keep their order.
#pragma once

#include <string_view>
#include <utility>

#include "common/json.h"
#include "living/kit/privacy_filter.h"

namespace velkin {

Json scrubPartnerV09LivingAgency(const Json& document);
Json scrubPartnerV09WorldCommitments(const Json& document);

// The receipts of an action, as the route's replies carry them (null for nothing).
Json v09ScrubLivingAgencyReceipt(const Json& value);
Json v09ScrubWorldCommitmentsReceipt(const Json& value);

bool v09IsSharedTaxonomyEntry(const Json& entry);
// "RESOLVED", "REVEALED" or "DISCUSSED" (trimmed, any case).
bool v09IsPostRevealStatus(std::string_view status);

// A sealed choice hides the companion's choice, reasons and notes; a revealed one shows them.
// Null for a private entry.
Json v09ScrubBlindChoiceEntry(const Json& entry);
Json v09ScrubBlindChoicesList(const Json& value);
Json v09ScrubGrowthStances(const Json& value);
Json v09ScrubRepurposedObjects(const Json& value);
Json v09ScrubCapabilityClusters(const Json& value);
// Categories and items in one pass: items of hidden categories go, their ids leave the shared
// categories' item_ids, and moves from or to a hidden category name it "未公开分类".
std::pair<Json, Json> v09ScrubCustomCategoriesAndItems(const Json& categories, const Json& items);
// Entries that are not private; with requireObserved, also not marked observed_by_partner false.
Json v09ScrubPublicWorldList(const Json& value, bool requireObserved);
// The language-model bridge rebuilt from its public members only; null for a non-object.
Json v09ScrubLLMGeneratorStatus(const Json& value);

// The list shape above: each object element through keep (null drops it).
template <class Keep>
Json v09ScrubObjectList(const Json& value, Keep keep) {
  Json out = Json::array();
  if (!value.is_array()) return out;
  for (const Json& element : value) {
    if (!element.is_object()) continue;
    Json kept = keep(element);
    if (!kept.is_null()) out.push_back(std::move(kept));
  }
  return out;
}

// The last steps of both document scrubbers: the program-wide filter, then the partner's stamp.
inline Json v09FinishPartnerDocument(const Json& document) {
  Json out = scrubPartnerMapDeep(document);
  out["view"] = "partner_default";
  out["private_text_included"] = false;
  out["llm_calls"] = 0;
  return out;
}

// out[key] := scrub(source[key]) when that gives an object; removed when it does not; untouched
// when the source has no such member.
inline void v09RescrubMember(Json& out, const Json& source, std::string_view key, Json (*scrub)(const Json&)) {
  const Json* given = jsonMember(source, key);
  if (given == nullptr) return;
  Json scrubbed = scrub(*given);
  if (scrubbed.is_object()) {
    out[std::string(key)] = std::move(scrubbed);
  } else {
    out.erase(std::string(key));
  }
}

}  // namespace velkin
