// The partner's view of the shared desk (the day service's /api/phone/stance/containment data):
// copresence and dishes, containers and the small items in them, and the companion's stances as
// far as it shares them.
#pragma once

#include "common/json.h"

namespace velkin {

// A new object; the input is left as it is. Null, and anything that is not an object, give null.
//  - top level: every member but private_note and raw_internal; view "partner_default",
//    subject_view false, private_text_included false;
//  - stance_revisions: without private_stances and private_note; each of current_stances,
//    stale_stances and lineage_history that is present becomes a list of its object entries
//    but those whose status is "SOURCE_WITHDRAWN" or whose shared_with_partner is false, each
//    without private_note, private_impression_note and operation_key (a value that is no list
//    becomes the empty list); current_count counts the current stances kept;
//    withdrawn_never_resurrects and typo_fix_preserves_lineage true;
//  - object_containment and containment: their items and containers keep their object entries,
//    each without private_impression_note, private_note, subject_only_notes, subject_only_note,
//    operation_key and every name the v0.4 private-key rule calls private; no_fake_rollback and
//    no_background_omniscience true;
//  - shared_desk_table: hijacks_primary_activity false, portion_integer_conservation true,
//    no_hidden_affection_score true.
// Each nested step applies only where the member is an object; every other member passes.
Json scrubPartnerStanceContainment(const Json& data);

}  // namespace velkin
