// The members of one kept object of the matter space that tell the companion's habits: craft,
// loans, tea and bookmarks, posture and the journeys it went on. Each scrubber rewrites its group
// of members in place, keeping only checked, capped values; every other member passes.
//
//   craft       material_units (a whole number 1..24); assembly_role, fit_status, wear_state
//               (members of their sets, lower-cased); assembled_into_id and the elements of
//               assembled_parts_ids (not hidden, cut to 96); patch_note_cn (1..120 characters,
//               trimmed); transcribed_source rebuilt from version_id (64), snapshot_excerpt_cn
//               (120), transcribed_at (40) and artifact_id (80, not private-looking)
//   loan        loan_meta rebuilt: source_ring (a token of 32), lender_label_cn (40, no path, not
//               private-looking), return_target_id (a token of 96, no path, not hidden), due_at
//               (40, no path), loan_status (of its set), ownership_preserved and
//               shopkeeper_received (booleans); removed when nothing is left
//   tea         scalding_until_iso (an RFC 3339 date-time with a zone, no path, not
//               private-looking, cut to 40); scalding_wait_minutes (1..240); bookmark_page
//               (1..2000) and revisit_offset (-2000..2000), both gone from a page-withheld object
//   posture     placement_relation and posture_tag (of their sets); anchor_page (1..2000, gone
//               from a page-withheld object); sealed, read_withheld and anchor_page_withheld
//               removed once read; subject_association rebuilt
//   continuity  effective_zone_id and effective_place_id (not hidden, 96); their labels (not
//               private-looking, 80); carried_on_journey (a boolean); carrier_chain (at most 8
//               steps: objects with a visible object_id or label_cn, or visible ids)
// An object is page-withheld when sealed, read_withheld or anchor_page_withheld is true. Texts are
// kept only when not blank and are cut (v08CutText); whole numbers are those of v08PreviewInt,
// written as integers. A member that fails its rule is removed.
#pragma once

#include "common/json.h"
#include "features/traces/view/matter_refs.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

void v08ScrubObjectCraftFields(Json& object, const V08HiddenRefs& set);
void v08ScrubObjectLoanMeta(Json& object, const V08HiddenRefs& set);
void v08ScrubObjectTeaBookmarkFields(Json& object, const V08HiddenRefs& set);
void v08ScrubObjectPostureFields(Json& object, const V08HiddenRefs& set);
void v08ScrubObjectContinuityFields(Json& object, const V08HiddenRefs& set);

// {text cut to 120, by "partner" (partner, partner_side) or "subject" (self, owner, subject,
// subject_side) when it says so, at cut to 40 when it is no path}; nullopt for a private entry,
// a sealed or withheld association, and one whose text is blank or hidden as a whole.
std::optional<Json> v08ScrubSubjectAssociation(const Json& value, const V08HiddenRefs& set);

// Trimmed and lower-cased; "" unless it is 1..max characters of a-z, 0-9, "_" and "-".
std::string v08MatterCleanLoanToken(std::string_view text, std::size_t max);
// A path or a URL: holds "/", "\" or "://", starts with "~" or ".", or holds (in any case) "c:",
// "%appdata%", "%userprofile%", "file:" or the extended-length prefix "\\?\".
bool v08MatterLooksLikeLoanPath(std::string_view text);

}  // namespace velkin
