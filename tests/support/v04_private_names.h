// The member names that must never reach the partner from the day service's neighbourhood and
// elastic-play documents, written apart from the scrubbers' own tables so that a name dropped from
// those is caught (support/private_names.h finds them). Names are compared trimmed and lower-cased.
#pragma once

#include "support/private_names.h"

namespace velkin {

// Named by the v0.4 private rule: its own names, and one of each of its patterns (private_...,
// internal_..., ...affinity..., ...diary_ref..., ..._moisture_pct).
inline const PrivateNames kV04PrivateNames = {
    "raw_body", "raw_html", "raw_diary", "raw_prompt", "raw_payload", "raw_internal", "raw_injection", "secret_note",
    "subject_note", "subject_only_note", "operation_key", "diary_excerpt", "internal_note", "unredacted_payload",
    "diary_ref", "diary_refs", "private_note", "private_diary", "internal_thought", "garden_affinity",
    "private_diary_ref", "leaf_moisture_pct"};
// The neighbourhood's own (outside the concern-tinted shelf).
inline const PrivateNames kV04NeighborhoodPrivateNames = {
    "moisture_pct", "internal_moisture_pct", "unshared_notes", "unshared_note", "active_concerns", "concern_id",
    "concern_ids", "concern_text", "matched_concern_text", "matched_concern", "matched_concerns", "private_reason",
    "private_reasons", "private_concern", "private_concerns", "unshared_count"};
// Inside the concern-tinted shelf.
inline const PrivateNames kV04ShelfPrivateNames = {
    "active_concerns", "concern_id", "concern_ids", "concern_text", "matched_concern_text", "matched_concern",
    "matched_concerns", "private_reason", "private_reasons", "private_concern", "private_concerns", "internal_reason",
    "tint_reason_private", "unshared_notes"};
// The elastic play's own (private_two_phrasings only below the top, where the view stamps it).
inline const PrivateNames kV04ElasticPrivateNames = {"prepared_waiting_count", "waiting_surprise_count",
                                                     "hidden_surprise_count", "imagined_reply_cn"};

}  // namespace velkin
