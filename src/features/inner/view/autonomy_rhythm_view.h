// The partner's view of the companion's autonomy rhythm (the day service's
// /api/phone/autonomy/rhythm data): its refusal guard, held topic threads, spontaneous pivot and
// reply rhythm, without what only the companion keeps. Read by the autonomy-rhythm route and the
// talk page's presence card.
#pragma once

#include "common/json.h"

namespace velkin {

// A new object; the input is left as it is. Null, and anything that is not an object, give null.
//  - top level: every member but private_note, subject_only_note, subject_only_summary,
//    raw_internal and operation_key; view and subject_view "partner_default",
//    private_text_included false;
//  - refusal_guard (an object): without private_note, subject_only_note, subject_only_summary and
//    raw_internal; capitulation_allowed false, apology_template_allowed false,
//    not_safety_policy_layer true; its active_refusals and active_locks (lists) keep their object
//    entries, each without private_note, subject_only_note, raw_internal and operation_key and
//    with capitulation_allowed false;
//  - topic_threads (an object): without private_note and raw_internal; its held_threads (a list)
//    keep their object entries, each without private_note, subject_only_note, raw_internal and
//    target_artifact_id;
//  - spontaneous_pivot and its candidate_cue (objects): without private_note, raw_internal and
//    target_artifact_id;
//  - reply_rhythm (an object): without private_note, subject_only_note and raw_internal; its
//    pending_messages (a list) keep their object entries, each without private_note,
//    raw_internal and operation_key.
// Every other member passes as it came.
Json scrubPartnerAutonomyRhythm(const Json& data);

}  // namespace velkin
