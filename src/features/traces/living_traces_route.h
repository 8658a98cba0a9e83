// The living-traces route /api/v08/living-traces on the v0.8 frame: GET shows the partner's view of
// the companion's room as a living place (v08_living_traces_scrub.h); POST carries out one partner
// action. The shared 8-name list is refused (v08HasForbiddenPartnerField). The checks run in the
// order given; the first failing one answers 400 {ok: false, reason: its code}.
//
//   preview_placement (read only: no operation key, 5 s)
//     target_parent_id 1..80 (MISSING_REQUIRED_FIELDS), not private-looking (INVALID_TARGET);
//     object_id <= 96 (INVALID_OBJECT_ID); label_cn <= 60 (INVALID_LABEL); item_kind of its set,
//     a blank one included (INVALID_ITEM_KIND); paper_like a boolean (INVALID_PAPER_LIKE);
//     shelf_life_hours a number above 0 (INVALID_SHELF_LIFE)
//   partner_bring_item ("desk-v08mat", 8 s)
//     item_kind of its set, also when missing (INVALID_ITEM_KIND); a target of 1..80 characters
//     that looks private (INVALID_TARGET); label_cn 1..60 and target_parent_id 1..80
//     (MISSING_REQUIRED_FIELDS); portions 1..12, "3" included (INVALID_PORTIONS); cook_state
//     (INVALID_COOK_STATE), thermal (INVALID_THERMAL) of their sets; lent_to_subject a boolean
//     (INVALID_LENT_TO_SUBJECT); inscribed_text_cn <= 120 (INVALID_INSCRIBED_TEXT);
//     material_units a number 1..24, never text (INVALID_MATERIAL_UNITS); assembly_role of its set
//     (INVALID_ASSEMBLY_ROLE)
//   partner_move_shared_object ("desk-v08mat", 8 s)
//     a target of 1..80 characters that looks private (INVALID_TARGET); object_id 1..96 and
//     target_parent_id 1..80 (MISSING_REQUIRED_FIELDS)
//   partner_propose_use ("desk-v08mat", 8 s)
//     object_id 1..96 and proposed_use_cn 1..80 (MISSING_REQUIRED_FIELDS)
//   leave_partner_trace ("desk-v08lt", 8 s)
//     object_id 1..80, gesture_cn 1..48, state_sticker_cn 1..80 (MISSING_REQUIRED_FIELDS);
//     fade_mode "timed" (the default) or "until_touched" (INVALID_FADE_MODE); ttl_minutes 5..1440,
//     60 by default, checked in both modes but sent only for "timed" (INVALID_TTL)
//   clear_partner_trace ("desk-v08lt", 8 s)
//     trace_id 1..96 (MISSING_REQUIRED_FIELDS)
//   adjust_microzone_comfort ("desk-v08mz", 8 s)
//     a member named target_spot_id, posture_cn, preserve_work_ref or preserve_breakpoint_cn,
//     whatever its value: 403 {ok: false, reason and reason_code FORBIDDEN_PARTNER_ACTION} (only
//     the companion sets these); window_state (INVALID_WINDOW_STATE); lamp_on a boolean, null
//     refused (INVALID_LAMP_ON); lamp_angle (INVALID_LAMP_ANGLE); one of the three at least
//     (MISSING_REQUIRED_FIELDS); note_cn <= 80 (INVALID_NOTE)
// Optional members count as absent when missing or null (and texts when blank); they are sent
// only when given. Texts are sent trimmed, set members lower-cased, whole numbers as integers.
#pragma once

#include "features/traces/v08_frame.h"

namespace velkin {

const V08Route& livingTracesRoute();

}  // namespace velkin
