/*
 * Turns a day service answer into one of four replies: the data envelope, a rejection,
 * "unavailable" or "read failed". v02HonestWriteResult makes the choice through a chain of checks
 * in which the first match writes the reply, so their order is part of the behaviour. The public
 * wrappers differ only in the envelope they hand it: the sentence, the kind and the scrubber.
 */
#include "features/deep/honest_envelope.h"

#include "common/text.h"
#include "features/deep/honest_scrub.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"

#include <string>

namespace velkin {

namespace {

constexpr std::string_view kHonestUXUnavailable = "诚实状态与边界模块暂未连接";
constexpr int kUpstreamReasonRunes = 160;

// Every other status is replaced before it reaches the page. A 429, for example, becomes 400
// without a JSON object and 200 with one that is written as a rejection.
bool passedStatus(int status) { return status == 400 || status == 403 || status == 409; }

// A string member that is not blank, as sent; nullptr otherwise.
const std::string* nonBlank(const Json& doc, const char* key) {
  // The returned pointer refers into doc, so doc must outlive it and stay unchanged meanwhile. The
  // text keeps its padding; only the blank test trims.
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return nullptr;
  const std::string& text = it->get_ref<const std::string&>();
  return trimSpace(text).empty() ? nullptr : &text;
}

// Keeps the service's real status in the body, even where the reply itself goes out under another:
// a 401 is sent as 400 with reason "HTTP_401".
Json bodilessError(int status) {
  const std::string code = "HTTP_" + std::to_string(status);
  return {{"ok", false}, {"http_status", status}, {"reason_code", code}, {"reason", code}};
}

Json unavailableWithUpstreamReason(const Json& doc, std::string_view fallback) {
  const std::string* reason = nonBlank(doc, "reason");
  const std::string cut = reason ? v04TruncateRunes(*reason, kUpstreamReasonRunes) : std::string();
  return v02HonestUnavailablePayload(cut.empty() ? fallback : std::string_view(cut));
}

Json rejection(const Json& doc) {
  // The reason is taken as sent, the code trimmed. With only error_code " BUSY ", reason becomes "
  // BUSY " and reason_code "BUSY"; with none of the three members, reason stays UPSTREAM_REJECTED
  // and no reason_code is sent.
  Json out{{"ok", false}, {"reason", "UPSTREAM_REJECTED"}};
  for (const char* key : {"reason", "reason_code", "error_code"}) {
    if (const std::string* text = nonBlank(doc, key)) {
      out["reason"] = *text;
      break;
    }
  }
  for (const char* key : {"reason_code", "error_code"}) {
    if (const std::string* code = nonBlank(doc, key)) {
      out["reason_code"] = trimmed(*code);
      break;
    }
  }
  return out;
}

bool saysUnavailable(const Json& doc) {
  const auto status = doc.find("status");
  return status != doc.end() && status->is_string() &&
         equalFoldUnicode(trimSpace(status->get_ref<const std::string&>()), "unavailable");
}

}  // namespace

const HonestEnvelope& v02HonestUXEnvelope() {
  static const HonestEnvelope envelope{kHonestUXUnavailable, "honest_ux", scrubPartnerV02HonestUX};
  return envelope;
}

// Says that the module is not there (supported false, UNKNOWN), whereas the read-failed payload
// says that it exists but could not be checked (supported true, UNVERIFIED).
Json v02HonestUnavailablePayload(std::string_view reason) {
  return {{"ok", false},          {"unavailable", true},          {"read_failed", false}, {"supported", false},
          {"status", "unavailable"}, {"epistemic_status", "UNKNOWN"}, {"reason", reason}};
}

Json v02HonestUXReadFailedPayload(std::string_view reasonCode) {
  const std::string code = trimmed(reasonCode);
  return {{"ok", false},
          {"unavailable", false},
          {"read_failed", true},
          {"supported", true},
          {"status", "read_failed"},
          {"epistemic_status", "UNVERIFIED"},
          {"reason_code", code.empty() ? "UPSTREAM_READ_FAILED" : code},
          {"reason", "状态读取未完成，暂无法核实"}};
}

Json v02WaveBReadFailedPayload(std::string_view reasonCode) { return v02HonestUXReadFailedPayload(reasonCode); }

void v02HonestWriteResult(ReplyWriter& w, const PhoneReply& upstream, const HonestEnvelope& envelope) {
  const int status = upstream.status;
  const auto unavailable = [&] { writePartnerV07JSON(w, 200, v02HonestUnavailablePayload(envelope.unavailableReason)); };
  const auto readFailed = [&] { writePartnerV07JSON(w, 200, v02HonestUXReadFailedPayload("UPSTREAM_READ_FAILED")); };

  // Status 0 on a failed call means no HTTP answer came. A failure that does carry a status goes
  // on to the checks below.
  if (upstream.failed() && status == 0) return unavailable();
  if (!upstream.doc || !upstream.doc->members().is_object()) {
    if (passedStatus(status)) return writePartnerV07JSON(w, status, bodilessError(status));
    if (status == 404) return unavailable();
    // 400, 403, 404 and 409 are already answered, so this takes the remaining client errors. What
    // falls past it, such as a 200 without a JSON object or a 502, is a failed read.
    if (status >= 401 && status <= 499) return writePartnerV07JSON(w, 400, bodilessError(status));
    return readFailed();
  }
  const Json& doc = upstream.doc->members();
  // Comes before the document's own claims are read: a 503 saying "unavailable" or even ok true is
  // still a failed read.
  if (upstream.failed() || status >= 500) return readFailed();
  if (status == 404 && v02IsRouteMissingCode(doc)) return unavailable();
  // Tested before ok, so a document that sets both unavailable and ok is reported as unavailable.
  if (jsonBool(doc, "unavailable")) {
    return writePartnerV07JSON(w, 200, unavailableWithUpstreamReason(doc, envelope.unavailableReason));
  }
  if (saysUnavailable(doc)) return unavailable();
  // From here ok decides, not the status: a 409 with ok true is sent as data with status 200.
  if (jsonBool(doc, "ok")) return writePartnerV07JSON(w, 200, v02BuildPartnerEnvelope(doc, envelope.kind, envelope.scrub));
  writePartnerV07JSON(w, passedStatus(status) ? status : 200, applyPartnerScrub(envelope.scrub, rejection(doc)));
}

void v02HonestUXWriteResult(ReplyWriter& w, const PhoneReply& upstream) {
  v02HonestWriteResult(w, upstream, v02HonestUXEnvelope());
}

void v02WaveBWriteResult(ReplyWriter& w, const PhoneReply& upstream, std::string_view unavailableReason,
                         std::string_view kind) {
  v02HonestWriteResult(w, upstream, HonestEnvelope{unavailableReason, kind, scrubPartnerV02WaveB});
}

}  // namespace velkin
