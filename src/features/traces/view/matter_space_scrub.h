// The partner's view of the companion's room as the day service models it: the matter space with
// its zones (shelves, corners, the fridge, the companion's private drawer ...), the objects in
// them, the companion's habits around them and the recent acts done to them. The living-traces
// scrubber and the room stage both call it.
//
// v08ScrubMatterSpace, on a copy, in this order:
//  1. zones and objects: the withheld ones go (v08_matter_refs.h says which; their ids join the
//     set), and the kept ones lose every reference to a hidden id;
//  2. zone_nicknames: only those shared with the partner, by visible zone id;
//  3. each kept object: subject_last_seen_parent, impression_stale, last_observed_at and
//     children_ids removed; inscribed_text_cn cut to 120; note_legibility lower-cased; then its
//     craft, loan, tea and bookmark, posture and continuity members (v08_matter_object_scrub.h);
//  4. familiar_absence_cues, workspace_scaffolds, active_arrangements: rebuilt from allow-lists,
//     without any element that refers to a hidden id ([] for a value that is not a list);
//  5. staging_corner: reduced, or, when absent, made from the kept zone "home_staging_corner" and
//     the objects placed in it; it goes when that zone is hidden;
//  6. recent_acts: only the acts that are not private and hold no hidden string at any depth;
//  7. the placement-preview members (v08ScrubPreviewPlacement).
// Every other member passes unchanged; member names are never tested here (the deep privacy
// filters around it do that).
#pragma once

#include "common/json.h"
#include "features/traces/view/matter_object_scrub.h"
#include "features/traces/view/matter_refs.h"

#include <optional>
#include <string_view>

namespace velkin {

// New lists of the elements the partner may see, rebuilt from allow-lists; [] for a non-list.
//  - cues: witnessed_empty with zero_blame true: epistemic_state, zero_blame, label_cn (80),
//    expected_zone_id (96, not hidden), cue_cn (120);
//  - scaffolds: whose zone_id is blank or visible: zone_id (96), ready_domain (40),
//    startup_ease (32), summary_cn (120), kept when one of them is there;
//  - arrangements: on a visible zone or carrier, of a known pattern, with 1 to 32 visible members
//    (a hidden member drops the whole arrangement; members past 32 are not looked at):
//    zone_or_carrier_id, pattern, member_ids, arrangement_id (visible), subject_association.
// Private entries and elements that name a private-looking id are dropped by all three.
Json v08ScrubFamiliarAbsenceCues(const Json& value, const V08HiddenRefs& set);
Json v08ScrubWorkspaceScaffolds(const Json& value, const V08HiddenRefs& set);
Json v08ScrubActiveArrangements(const Json& value, const V08HiddenRefs& set);

// The nicknames marked shared_with_partner, under their zone id (zone_id, else the member name)
// when that is visible and the nickname does not look private; nullopt when none is left.
std::optional<Json> v08ScrubZoneNicknames(const Json& value, const V08HiddenRefs& set);

// The staging corner "home_staging_corner": label_cn (24); capacity_slots (1..12, else none);
// occupied_slots (0..96, at most the capacity); free_slots and is_full worked out from a capacity,
// else copied when valid; obligation_debt 0 and messy_guilt false always; item_labels_cn (at most
// 8 not blocked, 24 each); note_cn (60). nullopt for any other value, a private corner, and (with
// a set) a corner whose id is in it.
std::optional<Json> v08ScrubStagingCorner(const Json& value, const V08HiddenRefs* set);
// The corner made from the first zone "home_staging_corner" and the objects whose parent_id it is
// (counted; up to 8 of their labels), reduced as above; nullopt without that zone.
std::optional<Json> v08DeriveStagingCorner(const Json& zones, const Json& objects);
// Blank, in the set, private-looking, or holding one of the words private, secret, hidden, 私密,
// 私人, 隐私, 秘密, 日记, 隐藏, 抽屉 (any case).
bool v08StagingCornerLabelBlocked(std::string_view label, const V08HiddenRefs* set);

// The partner's view of a matter space (above); null for null, and any other value that is not an
// object comes back as it is. Without a set a fresh one is used; the set given grows in place.
Json v08ScrubMatterSpace(const Json& matterSpace, V08HiddenRefs* set);
Json v08ScrubMatterSpace(Json&& matterSpace, V08HiddenRefs* set);

}  // namespace velkin
