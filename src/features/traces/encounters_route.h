// The encounters route /api/v08/v03-encounters on the v0.8 frame: GET shows the partner's view of
// the encounters document (encounters_scrub.h); POST lays down one page of material or quietly
// takes back one the companion has not opened yet. The shared 8-name list is refused
// (v08HasForbiddenPartnerField). Key prefix "desk-v08enc", 8 s.
//
//   drop_shared_material      title_cn 1..80 and excerpt_cn 1..600 characters
//                             (MISSING_REQUIRED_FIELDS); topic_tag 1..80 when given and not null
//                             (INVALID_TOPIC_TAG); page_count a whole number 1..99, "12" included,
//                             when given and not null (INVALID_PAGE_COUNT)
//   withdraw_shared_material  material_id 1..96 characters (MISSING_REQUIRED_FIELDS)
// Texts are sent trimmed, page_count as an integer.
#pragma once

#include "features/traces/v08_frame.h"

namespace velkin {

const V08Route& encountersRoute();

// The route's POST result writer (v08WriteActionResult with this route).
void v08V03EncountersWriteResult(ReplyWriter& w, const PhoneReply& upstream);

}  // namespace velkin
