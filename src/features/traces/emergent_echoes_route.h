// The emergent-echoes route /api/v08/emergent-echoes on the v0.8 frame: GET shows what has grown
// between the companion and the user, as far as the companion shared it (echoes_scrub.h); POST
// confirms or proposes a shared idiom, or adds the user's notice of a thing seen differently. The
// 12-name echoes list is refused (v08EmergentHasForbiddenField). Key prefix "desk-echo", 5 s.
//
//   confirm_shared_idiom          idiom_id 1..96
//   propose_shared_idiom          phrase 1..24, meaning_cn 1..120, origin_summary_cn 1..140;
//                                 origin_ref 1..96 when given (INVALID_ORIGIN_REF)
//   partner_add_divergent_notice  target_ref 1..96, target_title_cn 1..80, notice_cn 1..160
//   curate_personal_ritual        the companion's own: 403 error and reason SUBJECT_ONLY_ACTION
// Every action takes intent_fingerprint 1..96 when given (INVALID_INTENT_FINGERPRINT). The
// required fields are checked together: any missing, not a string, blank or too long gives
// MISSING_REQUIRED_FIELDS. Texts are sent trimmed; an optional member that is null counts as
// absent, a blank one is refused.
#pragma once

#include "common/json.h"
#include "features/traces/v08_frame.h"
#include "living/kit/proxy_kit.h"

#include <string_view>

namespace velkin {

// request[key]: absent or null gives (not present, ok); a string whose trimmed text has 1 to max
// characters gives (that text, present, ok); anything else, a blank string included, gives
// (present, not ok).
OptionalText v08EmergentOptionalStr(const Json& request, std::string_view key, int max);

const V08Route& emergentEchoesRoute();

// The route's POST result writer (v08WriteActionResult with this route): a refusal of the day
// service, whatever its status, is never shown as a success.
void v08EmergentEchoesWriteResult(ReplyWriter& w, const PhoneReply& upstream);

}  // namespace velkin
