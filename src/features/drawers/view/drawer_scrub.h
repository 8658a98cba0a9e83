// The everyday drawers' cuts of the desk and home-keepsake documents down to what the partner may
// see. Besides the drawer routes, the room stage applies scrubPartnerDeskNotes to the desk part of
// its stage document and the proactive outreach applies scrubPartnerKeepsakes and
// scrubPartnerLetters to the sources it folds, so each contract stands on its own:
//  - no object in, no object out: anything but an object (null included) gives null;
//  - the result is a fresh object the caller may add to; the input is never changed;
//  - the stamps ("view": "partner_default" and the rest below) are set in every object result,
//    whatever the day service sent.
// Members not named here pass through; the partner-safe writer (privacy_filter.h) still drops
// subject-private members when the reply is written.
#pragma once

#include "common/json.h"

#include <string_view>

namespace velkin {

// The desk's notes: stamps view, private_text_included false, partner_preview_available false.
// shares.retained entries lose text, title, body, defer_condition, dropped_reason and get
// body_withheld and text_withheld true; tomorrow.items entries lose title, text, body and get
// title_withheld true and private_text_included false. Non-object entries are dropped. Names are
// compared exactly; a shares or tomorrow that is no object, or a retained or items that is no
// list, passes through as it came.
Json scrubPartnerDeskNotes(const Json& notes);

// The keepsakes: stamps view; a lockscreen object is cut to status, has_lockscreen, reason_code
// and updated_at (null where missing); fridge_pins entries lose title, defer_condition,
// dropped_reason, path, sha256 and follow the delivered-text rule with the gate "available";
// subject_slow_letter_drafts, subject_draft_count, hidden_draft_count, unshared_draft_count and
// private_draft_count are removed (exact names); own_slow_letter_drafts, when present, is
// replaced by scrubPartnerOwnSlowLetterDrafts of it.
Json scrubPartnerKeepsakes(const Json& keepsakes);

// The slow letters: the subject's draft members (isSubjectSlowLetterDraftKey) are not copied;
// stamps view and letter_type_is_not_a_store true; own_slow_letter_drafts, when present, is
// replaced (and own_slow_letter_drafts_count, when present, set to the number kept); letters
// entries lose title, defer_condition, dropped_reason, get source_work_body_included false and
// letter_type null, and follow the delivered-text rule of letters: a withheld letter has text
// null and text_withheld true.
Json scrubPartnerLetters(const Json& letters);

// The partner's own slow-letter drafts out of any value: a list of the object entries whose
// author_side, trimmed, is "partner" in any letter case, each cut to the own-draft record
// (draft_id, title, body, text, postmark_place, status, drafted_at, updated_at, cools_until,
// cooling_hours, remaining_cooling_seconds, ready_to_post, revision_count where present) with
// author_side "partner". Never null: anything else gives an empty list.
Json scrubPartnerOwnSlowLetterDrafts(const Json& drafts);

// The seven members that carry the subject's own drafts or their counts, compared trimmed and
// lower-cased: subject_slow_letter_drafts, subject_draft_count, hidden_draft_count,
// unshared_draft_count, private_draft_count, total_draft_count, slow_letter_draft_count.
bool isSubjectSlowLetterDraftKey(std::string_view key);

}  // namespace velkin
