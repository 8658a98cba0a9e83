// /api/v07/window-keepsake: the window corner, the keepsakes (fridge pins, the lock screen) and
// the slow letters of the companion's home (GET, on the v07 frame), and the partner's own
// slow-letter drafts (POST: save, revise, post once cooled, discard).
//
// GET: the drawer read reply with window (the window document's data, else the whole document),
// keepsakes (scrubPartnerKeepsakes) and letters (scrubPartnerLetters). When the keepsakes carry
// the partner's own drafts and the letters do not, the letters show the keepsakes' list; when
// the letters read failed, letters is built from that list alone.
//
// POST (the body read under the row's cap, 32,768 bytes):
//   body not one object                 400 {ok: false, error: "BAD_JSON", reason: "BAD_JSON"}
//   a failed check (slow_letter_request.h)  400 {ok: false, error: CODE, reason: CODE}
//   day-service port closed             200 {ok: false, supported: false,
//                                            reason_code: "DAY_PORT_OFFLINE", reason: sentence}
//   404, no answer, no object           200 {ok: false, supported: false,
//                                            reason_code: "WINDOW_KEEPSAKE_API_NOT_DEPLOYED", reason}
//   ok true                             200 {ok: true, status, data?, draft?, own_slow_letter_drafts?}
//   refused                             {ok: false, reason, reason_code} at 403 when the day
//                                        service answered 403, else 200
// The day service keeps the drafts and decides when one may be posted; the desktop keeps no
// cooling of its own. Neither the companion's own drafts nor their counts reach the partner.
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"

namespace velkin {

class PartnerRouteBindings;

void bindWindowKeepsakeRoute(PartnerRouteBindings& bindings);

// The reply to a slow-letter write once the day service answered (or failed to): the HTTP status
// and the object, before the partner-safe writer.
struct SlowLetterReply {
  int status = 200;
  Json body;
};
SlowLetterReply slowLetterWriteReply(const PhoneReply& got);

}  // namespace velkin
