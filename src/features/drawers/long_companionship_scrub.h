// The long-companionship drawer's cuts of the day service's three documents (the first room with
// the plant sketch links and the shared habits; the shared gifts with the memory lantern; the
// resume hub) down to the partner's view. Each is pure: no object in, null out; the result is a
// new object and the input is never changed; the stamps below are set whatever the day service
// sent. Members not named here pass through to the partner-safe writer (privacy_filter.h).
#pragma once

#include "common/json.h"

namespace velkin {

// /api/phone/longterm/first-room-habits: stamps view "partner_default" and private_text_included
// false.
//   first_room (an object): loses album_artifact_id and note; no_absence_guilt true.
//   plant_sketch_links (an object): items keeps each object entry whose shared is not the boolean
//     false (missing or any other value keeps it), rebuilt as exactly link_id, plant_id,
//     plant_name, target_kind, target_status (strings, else ""), observation_note, updated_at
//     (null where missing), and target_artifact_id only for a "project" target that is
//     "available" with a non-empty id; visible_count is the number kept (items that is no list
//     becomes an empty list).
//   shared_habits (an object): no_hard_constraint and does_not_hijack_decision true; the habits,
//     the companion's included, pass as they came.
Json scrubPartnerFirstRoomHabits(const Json& document);

// One version of a work as the lantern shows it. Status "available": exactly reason_code null,
// status, artifact_id, version_id, share_id, title, excerpt, created_at (null where missing), and
// purpose and taken_at when the node has them. Any other status: exactly status "withheld",
// reason_code (the node's own when a non-empty string, else "VERSION_NOT_DELIVERED"), title,
// excerpt and created_at null, and purpose and taken_at as null when the node has them.
Json scrubPartnerVersionNode(const Json& node);

// /api/phone/longterm/gifts-lantern: stamps view and private_text_included false.
//   shared_gifts (an object): loses hidden_count and her_draft_count. gifts keeps every object
//     entry except the companion's (author_side exactly "her") not yet given (stage not
//     "gifted"), rebuilt as exactly gift_id, author_side, stage, linked_work_status (strings,
//     else ""), title, draft_seed_note, finished_note, gifted_at, linked_work_reason,
//     created_at, updated_at (null where missing) and linked_work_excerpt; the excerpt, and
//     artifact_id and version_id when non-empty strings, only when linked_work_status is
//     "available" (else the excerpt is null). visible_count, gifted_count (those kept in stage
//     "gifted") and preserves_draft_journey true.
//   memory_lantern (an object): the document's own layer decides, not the request's: layer is
//     "with_later_context" only when the document says exactly that, else "then_only";
//     later_context_included follows it, past_knows_future false. entries keeps each object entry
//     as exactly entry_id, then_snapshot (a version node, or null), later_remakes (the version
//     nodes of its object elements in the later layer, else empty) and later_reflection (in the
//     later layer, a reflection whose shared is the boolean true, cut to reflection_id,
//     reflection_note, shared, recorded_at, updated_at; else null); entry_count.
Json scrubPartnerGiftsLantern(const Json& document);

// /api/phone/longterm/resume-hub: stamps view, read_only true, private_text_included false,
// no_absence_guilt and no_nagging true.
//   project_cue (an object) becomes exactly has_active_project (its boolean, else false),
//     latest_delivered_share (its object as it came, else null), and share_id, title,
//     artifact_id, version_id, delivered_at of that share (null without one).
//   reading_cue (an object): loses title.
//   closed_projects (an object) becomes exactly archived_count (as it came), closed_cleanly and
//     no_nagging true.
//   recovery_overview (an object): read_only true.
Json scrubPartnerResumeHub(const Json& document);

}  // namespace velkin
