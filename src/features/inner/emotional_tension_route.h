// /api/v07/emotional-tension: the partner proxy of the companion's emotional tension (schedule,
// quarrels and their repair, notes saved for the partner, low moods, small favours) on the
// inner-life frame.
//
//   GET   {ok: true, supported, reason_code, tension}: the partner view of the module
//         (scrubPartnerEmotionalTension), or supported false with DAY_PORT_OFFLINE,
//         EMOTIONAL_TENSION_API_NOT_DEPLOYED, EMOTIONAL_TENSION_UNREACHABLE or the module's own
//         code (EMOTIONAL_TENSION_REFUSED when it gives none).
//   POST  one of seven partner operations, named by `op` else `action`: respond_favor,
//         partner_arrive, thought_of_you (sent as thought_of_him by the partner, once more with
//         `actor` when the day service finds INVALID_FIELDS), comfort_low_mood,
//         partner_ask_whats_new, set_interaction_context, attempt_apology_or_gift_repair. The
//         nineteen operations that decide the companion's own feelings, schedule and forgiveness
//         are refused with 403, even while the day service is down. A success carries the day
//         service's reason_code beside status and data.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& emotionalTensionFamily();

}  // namespace velkin
