// The living-town builder: which writes of the companion's town the partner may ask the day
// service for ("/api/phone/v05/living-town"), and with which fields. The shared rules and the
// order of judging are in living_world_payload.h; keys start "op_v05lt_".
//
// Companion-only (403): "set_subject_town_state", "advance_town_pulse". Actions and what is sent
// besides action and operation_key:
//   claim_surplus_bag                 nothing
//   visit_third_space                 spot_id (from spot_id, else target_spot_id; required);
//                                     garment_name_cn, note_cn when given
//   log_neighbor_favor                regular_id (required); favor_kind, note_cn when given
//   leave_drifting_book               book_title (1-60 characters), slip_note_cn (1-160); spot_id
//                                     only when 1-64 bytes (a longer one is dropped, no refusal)
//   greet_or_feed_kitten              interaction_kind, spot_id, nickname, note_cn when given
//   invite_walk_together              target_spot_id (from target_spot_id, else spot_id; required);
//                                     bringing_umbrella when a boolean; companion_note when given
//   move_partner_to_spot              as invite_walk_together, plus carried_heavy_count when its
//                                     whole number is 0-10 (else dropped) and carried_kind
//   post_bulletin_followup            followup_cn (1-180 characters); notice_id (at most 80 bytes)
//                                     and title_cn (at most 60 characters) when given
//   borrow_or_annotate_drifting_book  book_id (1-80 bytes), op ("borrow" or "return_with_note",
//                                     case kept); margin_note_cn (at most 160 characters) when given
// Every rule of a row refuses with that row's sentence.
#pragma once

#include "features/town/living_world_payload.h"

namespace velkin {

V05Payload buildV05LivingTownPartnerPayload(std::string_view action, const Json& body, SystemTime now);

}  // namespace velkin
