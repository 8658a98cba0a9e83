// /api/v07/v04-elastic-play: the partner proxy of the companion's playful everyday life (short
// games played together, reading notices and distinct annotations, the shared notebook, notes on
// the administrator's changes to its rooms, preferences taught for a scope, answers to prepared
// surprises, practice rounds and writing experiments) on the v0.3/v0.4 frame.
//
//   GET   {ok: true, supported: true, elastic_play, data}: the partner view of the document
//         (scrubPartnerV04ElasticPlay of its data, or of the whole answer when data is no
//         object), or {ok: true, supported: false, elastic_play: null, reason_code} with
//         V04_ELASTIC_PLAY_UNAVAILABLE or the day service's own code.
//   POST  one of nine partner operations, named by `op` else `action`: play_temporary_game,
//         share_reading_notice, append_shared_notebook, note_admin_world_change,
//         teach_scoped_preference, respond_prepared_surprise, share_distinct_annotation,
//         request_or_answer_practice, propose_or_respond_experiment. Each carries the partner's
//         operation_key, else "desk-v04ep-<op>-<ns>". The companion's private preparation
//         (prepare_surprise, offer_surprise, draft_two_phrasings, set_day_direction) is refused
//         with 403, even while the day service is down; so is a note on a room change that
//         names subject_opinion_cn at all (FORBIDDEN_ACTOR_SIDE): only the companion writes how
//         a change felt.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& v04ElasticPlayFamily();

}  // namespace velkin
