// The partner's view of the builder try-live document (the day service's
// /api/phone/v04/builder-trylive: the last route audit, prose check, trial hour, why-changed answer
// and modification preview it keeps, and the proposals), for the try-live route's reads and writes.
//
// scrubPartnerV04BuilderTryLive(doc): null, or anything but an object, gives null; an object always
// gives a new object:
//  - a copy of the document without every object whose `private_only` is the boolean true (it
//    leaves the object or list that holds it), and without every member, at any depth, named by
//    the v0.4 private rule with builderTryLivePrivateKeys (trimmed, any case; internal_score,
//    Moisture_PCT and leaf_moisture_pct go); other values are copied as they are, nulls included;
//  - `view` "partner_default" and `sandbox_isolated` true at the top, over whatever came there
//    (a document that is itself private_only gives the two stamps alone).
// The input is never changed.
//
// The walk has no depth limit of its own: documents come from the phone client, whose parser
// refuses nesting beyond kMaxJsonDepth.
#pragma once

#include "common/json.h"

#include <array>
#include <string_view>

namespace velkin {

// Added to the v0.4 private rule (isV04PrivateKeyName) by the walk.
inline constexpr std::array<std::string_view, 1> builderTryLivePrivateKeys = {"moisture_pct"};

Json scrubPartnerV04BuilderTryLive(const Json& doc);

}  // namespace velkin
