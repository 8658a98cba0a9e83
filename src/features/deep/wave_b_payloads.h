// The payload builders of the two wave-B routes, ecology growth and world lineage. The action is
// matched trimmed and lower-cased; each action's fields are checked in order and the first failure
// decides the reply; only the listed fields are sent, with an operation key ("desk-v02eco-...",
// "desk-v02wl-...") and no actor_side. Field refusals are 400 {ok: false, reason: code}; the
// companion's own actions and unknown ones 403 FORBIDDEN_PARTNER_ACTION.
//
// Ecology growth:
//   suggest_ecology_spark            theme_cn (80), spark_text_cn (240), linked_kind (one of five,
//                                    lower-cased, optional; else INVALID_LINKED_KIND)
//   acknowledge_absence_observation  observation_id (safe id, 96), note_cn (240, optional)
// World lineage:
//   propose_meaning_note             subject_title_cn (120), note_cn (240), subject_ref (safe id)
//   record_layered_news_item         layer (EXTERNAL_REAL_FACT or UNVERIFIED_HEARSAY, upper-cased;
//                                    the town's own LOCAL_WORLD_NEWS is 403), title_cn (120),
//                                    summary_cn (300), source_ref (240), source_id (safe id); a real
//                                    fact needs a source: 400 MISSING_FACT_SOURCE (reason and
//                                    reason_code)
//   register_external_fact_source    title_cn (120), source_kind (one of five), source_ref (240),
//                                    trust_tier (one of three, upper-cased, optional)
//   sync_carrier_profile_and_adapt_habits  carrier_kind (one of four), the four carrier flags
//                                    (booleans, sent only when given)
// Lengths are in characters and longer texts are refused, never cut.
#pragma once

#include "features/deep/honest_payloads.h"

#include <string>
#include <string_view>

namespace velkin {

// A checked field: the trimmed text ("" for an absent optional one), or the refusal.
struct WaveBField {
  std::string text{};
  HonestBuild refusal{};  // refused() when the field failed
  bool failed() const { return refusal.refused(); }
};

// Absent, null or blank: MISSING_REQUIRED_FIELDS; not a string or too long: INVALID_FIELDS.
WaveBField v02WaveBRequiredStr(const Json& body, std::string_view key, int maxRunes);
// Absent, null or blank: empty; not a string or too long: INVALID_FIELDS.
WaveBField v02WaveBOptStr(const Json& body, std::string_view key, int maxRunes);
// As the two above, and an id holding "..", "/" or "\" is INVALID_FIELDS.
WaveBField v02WaveBSafeID(const Json& body, std::string_view key, int maxRunes, bool required);

HonestBuild buildV02EcologyGrowthPartnerPayload(std::string_view action, const Json& body);
HonestBuild buildV02WorldLineagePartnerPayload(std::string_view action, const Json& body);

}  // namespace velkin
