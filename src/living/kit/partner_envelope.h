// The partner envelope around a day-service answer, and the one writer that maps every kind of
// phone-API outcome onto a partner reply. Every reply goes through writePartnerV07JSON.
//
// Reply shapes:
//  - unavailable, HTTP 200: {ok: false, unavailable: true, supported: false, reason: <the family's
//    sentence that its module is not connected>};
//  - envelope, HTTP 200: {ok: true, unavailable: false, supported: true, view: "partner_default",
//    data: P, <kind>: P, ...} with P the scrubbed payload (see v02BuildPartnerEnvelope);
//  - rejection, HTTP 400, 403, 409 or 429 as the day service answered (else 200):
//    scrub({ok: false, reason, reason_code when the day service gave one}).
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"
#include "server/reply_writer.h"

#include <string_view>

namespace velkin {

// A family's cut of a day-service object down to the partner's view. It must take any object,
// the small rejection object included. nullptr hands the object on unchanged.
using PartnerScrub = Json (*)(const Json&);

Json applyPartnerScrub(PartnerScrub scrub, const Json& value);

// A 404 whose reason_code (trimmed, upper-cased) is missing, blank, NOT_FOUND or ROUTE_NOT_FOUND:
// the phone API lacks the route, as opposed to a 404 about one thing the route knows.
bool v02IsRouteMissingCode(const Json& doc);

// {ok: false, reason, reason_code}: reason is the upstream reason when it is a non-blank string,
// else its reason_code, else "UPSTREAM_REJECTED"; reason_code the trimmed upstream code when it is
// a non-blank string.
Json v02UpstreamRejection(const Json& doc);

// The status a rejection is written with: the upstream one when it is 400, 403, 409 or 429, else 200.
int v02PassedOnStatus(int upstreamStatus);

// {ok: false, unavailable: true, supported: false, reason}.
Json v02UnavailableReply(std::string_view reason);

// The payload is upstream.data when that is an object; otherwise a copy of the top level without
// ok, unavailable and supported, and the envelope is flat: the scrubbed payload's members are also
// copied to the top level where the envelope has no member of that name. A non-blank string
// upstream.status becomes the envelope's status, trimmed.
Json v02BuildPartnerEnvelope(const Json& upstream, std::string_view kind, PartnerScrub scrub);

// Writes exactly one reply, in this order: a failed call, a status of 500 or more or no document
// give the unavailable reply; a 404 whose reason_code (trimmed, upper-cased) is empty, NOT_FOUND
// or ROUTE_NOT_FOUND too; an ok that is not the boolean false gives the envelope; otherwise the
// rejection.
void v02WriteUpstreamResult(ReplyWriter& w, const PhoneReply& upstream, std::string_view unavailableReason,
                            PartnerScrub scrub, std::string_view kind);

}  // namespace velkin
