// What the window roof route and the window pad route share: their own CSRF check, the body and
// action read, the refusal reply, the plain-text normalisation and the moment of a change.
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "living/kit/partner_refusal.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

class Desktop;

// True when the desktop holds a token and the trimmed "X-Velkin-CSRF" header equals it (compared
// in constant time). A desktop without a token refuses every change.
bool roofCSRFHeaderMatches(std::string_view heldToken, std::string_view header);
// The check above; on failure answers 403 "FORBIDDEN_CSRF" (error, reason and reason_code).
bool checkRoofCSRF(const Desktop& desk, ReplyWriter& w, const Request& r);

// {"ok":false,"error":error,"reason":reason} (and reason_code when given).
PartnerRefusal roofRefusal(int status, std::string_view error, std::string_view reason,
                           std::string_view reasonCode = "");

// A POST's body and trimmed action: one JSON object within the cap (else 400 "BAD_JSON") with a
// non-blank string action (else 400 "MISSING_ACTION"). Nothing when refused (the reply written).
struct RoofAction {
  Json body;
  std::string action;
};
std::optional<RoofAction> readRoofAction(ReplyWriter& w, const Request& r);

// One line: each CR LF, LF, CR and tab becomes one space, then the text is trimmed.
std::string oneLinePlainText(std::string_view text);

// The moment of one change, read once.
struct RoofMoment {
  SystemTime at;
  std::string stamp;      // RFC 3339, whole seconds, the local offset
  std::string localDate;  // YYYY-MM-DD
  std::int64_t unixMs = 0;
};
RoofMoment roofMomentNow();

// Switches the desktop window's bedtime tint; with no window open the host keeps it for the next.
void applyBedtimeTintSafe(Desktop& desk, bool on);

}  // namespace velkin
