// The wardrobe-and-pocket drawer's cuts of the day service's documents down to the partner's
// view. Each is pure: no object in, null out (a list for the collector); the result is a new
// value and the input is never changed; the stamps below are set whatever the day service sent.
// Members not named here pass through; the partner-safe writer (privacy_filter.h) still drops
// subject-private members when the reply is written.
#pragma once

#include "common/json.h"

namespace velkin {

// The wardrobe (data of /api/phone/home/wardrobe): stamps view "partner_default", pairing_note
// null (kept as a member), pairing_note_included, private_text_included false, selection_only,
// not_ownership_claim true. In every slot object of `outfit` and `accessories` the `item` object
// loses item_instance_id; `related_owned_items` keeps its object entries, each without
// item_instance_id.
Json scrubPartnerWardrobe(const Json& wardrobe);

// The pocket lists (data of /api/phone/pocket/lists): stamps view, private_text_included false,
// counts_are_visible_only, no_obligation, no_future_items_created true. `lists` becomes exactly
// playlist, favorites and want_to_try, each holding, in order, the entries with `shared` the
// boolean true and a non-empty string title, cut to {title, status (a string, else ""), shared
// true}; `counts` gives how many each kept. Other members (partner_suggestions) pass.
Json scrubPartnerPocketLists(const Json& pocket);

// One revisit of a work (data of /api/phone/pocket/work-revisit): stamps view. When `versions` is
// an object it keeps only its `left` and `right` objects; a side that is not both status
// "available" and excerpt_basis "delivered_share_text" becomes status "withheld" with excerpt
// null, excerpt_chars 0 and content_sha256 null; every side gets source_work_body_included false.
Json scrubPartnerWorkRevisit(const Json& revisit);

// The works the partner can compare side by side, from the whole reply of the shares read
// (/api/phone/shares): nothing unless ok is true and data.shares is a non-empty list. A share
// counts when it passes the delivered-text rule for works (delivered_text.h) and its `source`
// names a non-empty artifact_id and version_id. Works keep the order their artifact first
// appears in; a version id counts once per work. A work with two versions or more becomes
//   {artifact_id, label, left_version_id, right_version_id, version_count,
//    versions: [{version_id, share_id, delivered_at}...]}
// with its versions sorted stably by delivered_at (the share's updated_at) as plain text, left
// the earliest and right the latest; label is the first non-empty title among its versions,
// else "已送达作品 · " + the artifact id. Always a list.
Json collectRevisitableDeliveredWorks(const Json& sharesDocument);

}  // namespace velkin
