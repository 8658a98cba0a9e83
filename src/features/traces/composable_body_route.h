// The composable-body route /api/v08/composable-body on the v0.8 frame: GET shows the partner's
// view of the companion's everyday body care (composable_body_scrub.h); POST offers one ordinary
// care gesture with an optional short note.
//
//   offer_ordinary_care  care_kind: one of warm_pad, warm_drink, fresh_supplies, quiet_space
//                        (trimmed, any case; absent: MISSING_REQUIRED_FIELDS, anything else
//                        INVALID_CARE_KIND); note_cn: at most 100 characters (INVALID_NOTE),
//                        sent trimmed when not blank. Key prefix "desk-body", 5 s.
#pragma once

#include "common/json.h"
#include "features/traces/v08_frame.h"
#include "living/kit/proxy_kit.h"

#include <array>
#include <string_view>

namespace velkin {

inline constexpr std::array<std::string_view, 4> kV08CareKinds = {"warm_pad", "warm_drink", "fresh_supplies",
                                                                 "quiet_space"};

// The request's note_cn: absent, null or blank is no note; a non-string or a text of more than
// 100 characters is not ok.
OptionalText v08ComposableBodyOptionalNote(const Json& request);

const V08Route& composableBodyRoute();

// The route's POST result writer (v08WriteActionResult with this route).
void v08ComposableBodyWriteResult(ReplyWriter& w, const PhoneReply& upstream);

}  // namespace velkin
