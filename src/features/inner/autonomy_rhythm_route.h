// /api/v07/autonomy-rhythm: the partner proxy of the companion's autonomy rhythm (its refusal
// guard, held topic threads, spontaneous pivot and phone mailbox) on the inner-life frame.
//
//   GET   {ok: true, supported, reason_code, rhythm}: the partner view of the module
//         (scrubPartnerAutonomyRhythm), or supported false with DAY_PORT_OFFLINE,
//         AUTONOMY_RHYTHM_API_NOT_DEPLOYED, AUTONOMY_RHYTHM_UNREACHABLE or the module's own code
//         (AUTONOMY_RHYTHM_REFUSED when it gives none).
//   POST  one of six partner operations, named by `op` alone (never `action`); the body is the
//         fixed record of autonomy_rhythm_request.h. The day port is probed before the body is
//         read, so while the day service is down every POST gets the offline sentence.
//         urgent_knock {msg_id}; evaluate_turn {user_text, urgent} (with the current
//         conversation's session_id); update_preferences (pace_mode, away_delay_minutes 15-480,
//         thread_hold_min 5-120, spontaneous_pivot_enabled, pivot_cooldown_min 15-240,
//         anti_errand_firmness, checked in that order, at least one); wave_off_retracted
//         {thread_id}; claim_ready_messages; clear_delivered_messages. No operation is stamped
//         with an acting side.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& autonomyRhythmFamily();

}  // namespace velkin
