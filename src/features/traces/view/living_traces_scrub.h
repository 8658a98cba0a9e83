// The partner's view of a living-traces document of the day service: the room's matter space,
// its microzone ecology, the partner's stickers, inscriptions and placement previews. The scrub
// function of /api/v08/living-traces (every successful reply, and the GET's refusals) and of the
// room stage's living-traces read.
//
// scrubPartnerV08LivingTraces, in this order:
//  1. null in, null out;
//  2. remember, from the document as received: the top-level matter_space_read_status and
//     zone_boundary_states (value and presence) and, in a matter space that is an object, its
//     read status (matter_space_read_status, else read_status) and zone_boundary_states;
//  3. the v0.8 filter (v08FilterPrivateDeepDepth) from level 0; a result that is not an object
//     becomes {};
//  4. the matter space (v08ScrubMatterSpace) with the hidden-reference set of the received,
//     unfiltered matter space, so references to entries the filter already dropped go too;
//  5-6. microzone_ecology, at the top and under data (scrubV08MicrozoneEcology; removed when it
//     gives nothing);
//  7. the placement-preview members at the top (v08ScrubPreviewPlacement);
//  8. inscriptions_by_object without the members that are null or an empty list;
//  9. the subject-private walk (scrubPartnerMapDeep);
//  10-12. the read status and boundary states put back in their reduced form from what step 2
//     kept, at the top and then in the matter space (whose read_status stays as the filters left
//     it); a member the document lacked is never added, and one that reduces to nothing goes;
//  13. view "partner_default", private_text_included false.
// So a zone whose boundary state is PRIVATE stays visible to the partner as a private zone, with
// the count of its contents withheld. ok, reason and reason_code of a refusal pass unchanged.
#pragma once

#include "common/json.h"
#include "features/traces/view/microzone_scrub.h"

#include <optional>
#include <string>

namespace velkin {

Json scrubPartnerV08LivingTraces(const Json& document);

// One of OK, EMPTY, READY, AVAILABLE, UNAVAILABLE, from a string trimmed and upper-cased;
// nullopt for anything else.
std::optional<std::string> v08ScrubMatterReadStatus(const Json& value);

// Boundary states by zone (an object: each entry keyed as it came, its key the fallback zone id)
// or as a list (no fallback); a new container, possibly empty; nullopt for any other value. An
// entry keeps storage_status (its storage_status, else status, trimmed and upper-cased: EMPTY,
// PRIVATE, OCCUPIED, AVAILABLE or UNAVAILABLE, else it is dropped), zone_id (80) and label_cn (60;
// "私人抽屉" for a PRIVATE entry without one) when not empty, and item_count always: null for
// PRIVATE and UNAVAILABLE, else a whole number of 0 or more, else 0 for EMPTY, else null.
std::optional<Json> v08ScrubZoneBoundaryStates(const Json& value);

}  // namespace velkin
