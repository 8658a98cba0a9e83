// The reply forms of the plain relays: routes that hand the day service's reply to the page with
// no envelope (the town's /api/v05 routes, the shared works). Like every partner route they are
// mounted through the partner-safe writer (partner_safe_writer.h), which walks what they write.
//
//   phone answered with a JSON object   200, that object (whatever status the service used)
//   the call failed                     200 {"ok": false, "reason": shortErr(error),
//                                            "http_status": <status seen, 0 for none>}
//   a malformed body                    400 {"ok": false, "error": "BAD_JSON", "reason": "BAD_JSON"}
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"
#include "server/reply_writer.h"

namespace velkin {

// Whether the call gave a document to relay (no transport error, a JSON object).
inline bool relayable(const PhoneReply& reply) { return !reply.failed() && reply.doc.has_value(); }

// The failure form of a call that gave nothing to relay.
Json phoneRelayFailure(const PhoneReply& reply);

// The document with 200, or the failure form.
void writePhoneRelayReply(ReplyWriter& w, const PhoneReply& reply);

void writeRelayBadJSON(ReplyWriter& w);

}  // namespace velkin
