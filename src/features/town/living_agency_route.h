// /api/v09/living-agency: the partner's window onto the companion's living agency (blind choices
// made privately by both and revealed together, growth stances, unformed topics, repurposed
// objects, home-made categories, capability gaps) over "/api/phone/v09/living-agency", with
// the common flow of agency_route.h, and what the partner may do there. The
// steps that belong to the companion's side (sealing its own choice, revealing and resolving a
// choice, forming or revising a stance) are not among them.
//
//   open_blind_choice            topic_cn, options (2 to 6), prompt_cn, choice_id, context_ref
//   partner_submit_blind_choice  choice_id, the selected option (selected_choice_id,
//                                partner_choice_id or option_id), partner_reason_cn | reason_cn
//   partner_discuss_blind_choice choice_id, message_cn | note_cn | argument_cn, evidence_ref,
//                                insists_on_partner_choice
//   partner_persuade_stance      stance_id, partner_argument_cn | argument_cn, evidence_ref;
//                                tone_pressure, demand_agree or promote_to_formed true is
//                                pressure, not persuasion: 409 COERCION_NOT_PERSUASION
//   register_unformed_topic      topic_cn, stance_id, topic_key, prompt_cn, stance_summary_cn,
//                                shared_with_partner (always sent as true)
#pragma once

#include <optional>

#include "common/json.h"
#include "features/town/agency_route.h"

namespace velkin {

const AgencyRoute& v09LivingAgencyRoute();

// The options of a new blind choice as the day service gets them: 2 to 6 elements, each a label
// (1 to 80 characters) or an object with label_cn, option_id (an id token, never "UNDECIDED",
// unique) and note_cn (at most 160 characters). Nothing when any element breaks a rule.
std::optional<Json> v09CleanBlindChoiceOptions(const Json* value);

}  // namespace velkin
