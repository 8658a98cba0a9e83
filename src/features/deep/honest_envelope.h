// The honest envelope: the reply family of the honest-UX and wave-B routes, which tells a module
// that is not connected apart from one that answered but cannot be read, and never shows either
// as an empty success. One writer ladder turns every phone-API outcome into one reply; every
// reply is written with writePartnerV07JSON.
//
// Forms (HTTP status in brackets):
//   unavailable    [200] {ok: false, unavailable: true, read_failed: false, supported: false,
//                   status: "unavailable", epistemic_status: "UNKNOWN", reason: the route's sentence}
//   read failed    [200] {ok: false, unavailable: false, read_failed: true, supported: true,
//                   status: "read_failed", epistemic_status: "UNVERIFIED",
//                   reason_code: "UPSTREAM_READ_FAILED", reason: "状态读取未完成，暂无法核实"}
//   bodiless error [400, 403, 409] {ok: false, http_status, reason_code and reason "HTTP_<status>"}
//   success        [200] the partner envelope of the route's kind around the scrubbed document
//   rejection      [400, 403, 409 as answered, else 200] the scrubbed {ok: false, reason, reason_code}
//
// The ladder, first match wins:
//   1. no answer at all (an error with status 0)                  unavailable
//   2. no JSON object: 400, 403, 409 bodiless with that status; 404 unavailable; any other 4xx
//      bodiless as 400 (http_status keeps the real one); anything else read failed
//   3. an error, or a status of 500 or more                        read failed
//   4. 404 whose reason_code is blank, NOT_FOUND or ROUTE_NOT_FOUND unavailable
//   5. unavailable true                                            unavailable, with the upstream
//                                                                  reason (cut to 160) when it has one
//   6. status "unavailable" (trimmed, any case)                    unavailable
//   7. ok exactly true                                             success
//   8. anything else (ok missing or not a boolean included)        rejection
#pragma once

#include "common/json.h"
#include "living/kit/partner_envelope.h"
#include "living/kit/phone_types.h"
#include "server/reply_writer.h"

#include <string_view>

namespace velkin {

// What one route's replies are made of.
struct HonestEnvelope {
  std::string_view unavailableReason;  // the route's sentence for a module that is not connected
  std::string_view kind;               // the envelope's member beside data
  PartnerScrub scrub = nullptr;        // the success document and the rejection pass it
};

// The honest-UX route's envelope.
const HonestEnvelope& v02HonestUXEnvelope();

Json v02HonestUnavailablePayload(std::string_view reason);
// The read-failed reply; a blank code becomes "UPSTREAM_READ_FAILED".
Json v02HonestUXReadFailedPayload(std::string_view reasonCode);
Json v02WaveBReadFailedPayload(std::string_view reasonCode);

// The ladder with the route's envelope.
void v02HonestWriteResult(ReplyWriter& w, const PhoneReply& upstream, const HonestEnvelope& envelope);
void v02HonestUXWriteResult(ReplyWriter& w, const PhoneReply& upstream);
void v02WaveBWriteResult(ReplyWriter& w, const PhoneReply& upstream, std::string_view unavailableReason,
                         std::string_view kind);

}  // namespace velkin
