/*
 * Shared groundwork for the roof and pad requests: it checks the CSRF header, reads the action
 * from the body, builds refusals, flattens text to one line and takes the request's moment. The
 * two request checks write their own refusal when they fail, so the caller must then return
 * without replying.
 */
#include "features/stage/window_roof_request.h"

#include "common/text.h"
#include "common/tokens.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"
#include "platform/window_host.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <chrono>
#include <ctime>

namespace velkin {

bool roofCSRFHeaderMatches(std::string_view heldToken, std::string_view header) {
  // Without a held token every request is refused; otherwise an empty header would equal an empty
  // token.
  if (trimSpace(heldToken).empty()) return false;
  return constantTimeEq(trimSpace(header), heldToken);
}

bool checkRoofCSRF(const Desktop& desk, ReplyWriter& w, const Request& r) {
  if (roofCSRFHeaderMatches(desk.csrfToken(), r.header("X-Velkin-CSRF"))) return true;
  writePartnerRefusal(w, roofRefusal(403, "FORBIDDEN_CSRF", "FORBIDDEN_CSRF", "FORBIDDEN_CSRF"));
  return false;
}

PartnerRefusal roofRefusal(int status, std::string_view error, std::string_view reason, std::string_view reasonCode) {
  PartnerRefusal refusal{.status = status, .reason = std::string(reason), .error = std::string(error)};
  // An empty code leaves the refusal's reasonCode at its default.
  if (!reasonCode.empty()) refusal.reasonCode = std::string(reasonCode);
  return refusal;
}

std::optional<RoofAction> readRoofAction(ReplyWriter& w, const Request& r) {
  RoofAction read;
  if (!decodeJSONObjectBody(w, r, r.bodyCap, false, &read.body)) {
    writePartnerRefusal(w, roofRefusal(400, "BAD_JSON", "BAD_JSON"));
    return std::nullopt;
  }
  const std::optional<std::string> action = v02ExtractAction(read.body);
  if (!action || action->empty()) {
    writePartnerRefusal(w, roofRefusal(400, "MISSING_ACTION", "MISSING_ACTION"));
    return std::nullopt;
  }
  read.action = *action;
  return read;
}

std::string oneLinePlainText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Skips the second half of a CRLF, so the pair yields one space. Other runs are not collapsed:
    // CRLF and a tab give two.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
  }
  return trimmed(out);
}

RoofMoment roofMomentNow() {
  RoofMoment m;
  // All fields derive from this one reading, so stamp and date cannot fall on different sides of
  // midnight.
  m.at = std::chrono::system_clock::now();
  m.stamp = rfc3339Local(m.at);
  m.unixMs = unixMillis(m.at);
  const std::time_t t = std::chrono::system_clock::to_time_t(m.at);
  std::tm local{};
  // Fills a local buffer, unlike localtime, whose shared one another thread could overwrite.
  localtime_r(&t, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  m.localDate = date;
  return m;
}

void applyBedtimeTintSafe(Desktop& desk, bool on) { desk.window().setBedtimeTint(on); }

}  // namespace velkin
