// The partner's view of the composable-body document: a care hint the companion shared, the
// ordinary care the partner offered lately, and the rough directions of the companion's day. The
// companion's physiological detail (the body-pack fields) never reaches it, at any depth.
//
// The view is built anew from named members only:
//   ok (a boolean), reason, reason_code, schema, status (trimmed, when not blank),
//   shared_care_hint (an object without pack fields and private keys, kept when something is
//   left; or a non-blank string, trimmed), recent_partner_care (always, possibly empty),
//   day_directions (only when not empty), view "partner_default", private_text_included false.
#pragma once

#include "common/json.h"

#include <array>
#include <string_view>

namespace velkin {

// The direction statuses a day direction may carry (lower case).
inline constexpr std::array<std::string_view, 5> kV08DirectionStatuses = {
    "direction_only", "in_progress", "paused_at_breakpoint", "completed", "faded"};

// A body-pack field: a key (trimmed, lower-cased) that begins with "hidden_" or "private_", or is
// one of the fourteen fields of the companion's body pack (cycle, night-time events, discomfort,
// sleep activities, supplies, current feeling).
bool v08ComposableBodyIsPackField(std::string_view key);
// A copy without body-pack fields at any depth (array elements are never dropped). A depth above
// 64 hands the value back unchanged.
Json v08ComposableBodyStripPackDeep(const Json& value, int depth);

// False when actor_side, by, author_side, offered_by or actor (looked at in that order) is a
// string naming the companion's side ("self", "user", "owner", "subject", "local_owner",
// "subject_side", trimmed, any case); true otherwise, entries without these members included.
bool v08ComposableBodyPartnerOffered(const Json& entry);
// The shared, partner-offered care entries, each rebuilt from care_id, care_kind, note_cn,
// created_at and offered_at (non-blank strings, trimmed); empty entries are dropped. A value that
// is not an array gives [].
Json v08ComposableBodyFilterCare(const Json& value);
// The shared day directions, each rebuilt from direction_id, label_cn, title_cn, summary_cn,
// note_cn and shared_at (non-blank strings, trimmed), plus status when it is one of the direction
// statuses; empty entries are dropped. A value that is not an array gives [].
Json v08ComposableBodyFilterDirections(const Json& value);

// The route's scrubber: null gives null; anything else gives the view above.
Json scrubPartnerComposableBody(const Json& payload);

}  // namespace velkin
