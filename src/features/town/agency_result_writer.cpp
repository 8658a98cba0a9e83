/*
 * Turns one upstream reply into the HTTP status and JSON body that the page receives.
 * v09UpstreamReply sorts replies into three outcomes: unavailable, a refusal with a redacted code
 * and reason, or a success envelope built by the shared v02 builder and then overlaid with checked
 * fields. Many failures are deliberately answered with HTTP 200 and "ok": false in the body.
 * llmMode affects timeouts, the call count and the model details. The two write functions only
 * send the finished reply.
 */
#include "features/town/agency_result_writer.h"

#include "common/text.h"
#include "features/town/agency_redaction.h"
#include "features/town/agency_scrubbers.h"
#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

constexpr std::string_view kLLMTimeoutDetail = "外接大模型响应超时，请稍后重试或检查模型服务连通性";
constexpr std::size_t kCodeMax = 80;
constexpr std::size_t kTextMax = 240;
constexpr std::size_t kSourceKindMax = 48;
constexpr std::size_t kModelNameMax = 120;
constexpr std::size_t kProviderMax = 80;
constexpr std::int64_t kLLMCallsCap = 100;

// A string member that is not blank, trimmed; "" otherwise.
std::string nonBlankText(const Json& doc, std::string_view key) {
  // Blank and missing come back alike as "", so callers test just for empty.
  const Json* value = jsonMember(doc, key);
  return value != nullptr && value->is_string() ? trimmed(value->get_ref<const std::string&>()) : std::string();
}

// Needs a real boolean false; a missing ok or the text "false" does not make the reply a failure.
bool okIsFalse(const Json& doc) {
  const Json* ok = jsonMember(doc, "ok");
  return ok != nullptr && ok->is_boolean() && !ok->get<bool>();
}

// The upstream's code as it wrote it: reason_code, else error_code.
std::string upstreamCode(const Json& doc) {
  // A blank reason_code falls through to error_code.
  std::string code = nonBlankText(doc, "reason_code");
  return code.empty() ? nonBlankText(doc, "error_code") : code;
}

// Both the status and the code must fit; other 502 and 503 replies are treated as an unavailable
// service.
bool isLLMFailure(int status, std::string_view upperCode) {
  return (status == 502 || status == 503) && (upperCode == "LLM_UNCONFIGURED" || upperCode == "LLM_GENERATION_FAILED");
}

// Tells a missing route from a missing item: a 404 with some other code, such as
// "TOPIC_NOT_FOUND", is passed on as a refusal.
bool isRouteMissing(int status, std::string_view upperCode) {
  return status == 404 && (upperCode.empty() || upperCode == "NOT_FOUND" || upperCode == "ROUTE_NOT_FOUND");
}

// Statuses outside this list become 200, with the failure told by the body alone: an upstream 422
// is answered as 200 with "ok": false.
int errorStatus(int status, bool llmFailure) {
  switch (status) {
    case 400:
    case 403:
    case 404:
    case 409:
    case 429:
      return status;
    case 502:
    case 503:
      return llmFailure ? status : 200;
    default:
      return 200;
  }
}

AgencyReply upstreamError(const Json& doc, std::string_view rawCode, int status, bool llmFailure) {
  // The code is redacted and cut like any other upstream text, but keeps the case the upstream
  // gave it.
  const std::string code = trimmed(truncateRunes(v09ScrubSecretString(rawCode), kCodeMax));
  const std::string reason = v09RedactedText(doc, "reason", kTextMax);
  // The reason falls back from the upstream's text to its code and then to a fixed word, so it is
  // never empty at this point.
  Json reply{{"ok", false},
             {"reason", !reason.empty() ? reason
                        : !code.empty() ? code
                                        : std::string("UPSTREAM_REJECTED")},
             {"llm_calls", 0}};
  if (!code.empty()) {
    reply["reason_code"] = code;
    reply["error"] = code;
  }
  if (const std::string detail = v09RedactedText(doc, "detail", kTextMax); !detail.empty()) reply["detail"] = detail;
  // The finished reply goes through the partner scrubber and then through secret redaction once
  // more as a whole.
  return {errorStatus(status, llmFailure), v09ScrubSecretsInValue(scrubPartnerMapDeep(reply))};
}

// The receipt as the route's scrubber leaves it. A flat answer (no data object) had its members
// copied into data and the kind's member as well: the unscrubbed receipt must not stay there, nor
// beside them when the scrubber gives nothing.
void placeReceipt(Json& envelope, const Json& doc, const AgencyReplyForm& form) {
  // A form without a receipt scrubber leaves the envelope as the builder made it.
  if (form.receiptScrub == nullptr) return;
  v09RescrubMember(envelope, doc, "receipt", form.receiptScrub);
  // With a data object upstream, the top-level members were not copied into the payload, so the
  // envelope's own receipt is the one to redo.
  if (jsonObject(doc, "data") != nullptr) return;
  for (const std::string_view member : {std::string_view("data"), form.kind}) {
    Json& payload = envelope[std::string(member)];
    if (payload.is_object()) v09RescrubMember(payload, doc, "receipt", form.receiptScrub);
  }
}

void copyLLMDetails(Json& envelope, const Json& doc) {
  for (const auto& [key, max] : {std::pair{"model_name", kModelNameMax}, std::pair{"provider", kProviderMax}}) {
    const Json* value = jsonMember(doc, key);
    // A member that is not a string is left out instead of being sent as "".
    if (value != nullptr && value->is_string()) envelope[key] = v09RedactedText(doc, key, max);
  }
  if (const Json* usage = jsonMember(doc, "usage")) {
    // usage appears only if at least one counter survived the check.
    if (std::optional<Json> kept = v09ScrubTokenUsage(*usage)) envelope["usage"] = std::move(*kept);
  }
}

Json successEnvelope(const Json& doc, const AgencyReplyForm& form, bool llmMode) {
  Json envelope = v02BuildPartnerEnvelope(doc, form.kind, form.scrub);
  // Set after the envelope is built, so these values replace any the builder put under the same
  // names.
  envelope["schema"] = form.schema;
  envelope["private_text_included"] = false;
  // Outside llmMode the count is 0 whatever the upstream claims; inside it 250 becomes 100 and a
  // missing or negative count becomes 0.
  envelope["llm_calls"] = llmMode ? v09ExtractNonNegInt(jsonMember(doc, "llm_calls"), 0, kLLMCallsCap) : 0;
  if (const Json* zeroWrite = jsonMember(doc, "zero_write"); zeroWrite != nullptr && zeroWrite->is_boolean()) {
    envelope["zero_write"] = *zeroWrite;
  }
  for (const char* key : {"action", "command_status"}) {
    if (std::string text = nonBlankText(doc, key); !text.empty()) envelope[key] = std::move(text);
  }
  if (!nonBlankText(doc, "source_kind").empty()) {
    envelope["source_kind"] = v09RedactedText(doc, "source_kind", kSourceKindMax);
  }
  const std::string mode = toLowerUnicode(nonBlankText(doc, "generation_mode"));
  // Other modes are left unset here; " LLM " is accepted and sent as "llm".
  if (mode == "llm" || mode == "offline") envelope["generation_mode"] = mode;
  if (llmMode) copyLLMDetails(envelope, doc);
  // Comes after the envelope is built, since it overwrites receipts already copied there.
  placeReceipt(envelope, doc, form);
  return envelope;
}

}  // namespace

Json v09UnavailableReply(std::string_view sentence) {
  return Json{{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", sentence}, {"llm_calls", 0}};
}

// Only the body is used, so the status 0 is a filler; the caller sets the HTTP status itself, as
// the timeout case does with 502.
Json v09GuardErrorReply(std::string_view code, const Json& extra) { return v09Refusal(0, code, extra).reply(); }

AgencyReply v09UpstreamReply(const PhoneReply& upstream, const AgencyReplyForm& form, bool llmMode) {
  const AgencyReply unavailable{200, v09UnavailableReply(form.unavailable)};
  if (upstream.failed()) {
    // A timeout counts as a failed generation only when the model was asked; otherwise it is
    // reported as unavailable like any other failed call.
    if (llmMode && upstream.timedOut()) {
      return {502, v09GuardErrorReply("LLM_GENERATION_FAILED", Json{{"detail", kLLMTimeoutDetail}})};
    }
    return unavailable;
  }
  if (!upstream.doc || !upstream.doc->members().is_object()) return unavailable;
  const Json& doc = upstream.doc->members();
  const std::string code = upstreamCode(doc);
  // Upper-cased just for the comparisons; the refusal below is given the code as the upstream
  // wrote it.
  const std::string upperCode = toUpperUnicode(code);
  const bool llmFailure = isLLMFailure(upstream.status, upperCode);
  // Has to precede the refusal branch, which takes every status from 400 up: a plain 500 must end
  // as unavailable, while a 503 with "LLM_UNCONFIGURED" goes on to be refused with 503.
  if ((upstream.status >= 500 && !llmFailure) || isRouteMissing(upstream.status, upperCode)) return unavailable;
  // ok false is enough by itself, so a 200 reply can still be a refusal.
  if (okIsFalse(doc) || llmFailure || upstream.status >= 400) {
    return upstreamError(doc, code, upstream.status, llmFailure);
  }
  // Any remaining status, 201 for example, is answered as 200.
  return {200, successEnvelope(doc, form, llmMode)};
}

void v09WriteUnavailable(ReplyWriter& w, std::string_view sentence) {
  writePartnerV07JSON(w, 200, v09UnavailableReply(sentence));
}

void v09WriteUpstreamResultWithOptions(ReplyWriter& w, const PhoneReply& upstream, const AgencyReplyForm& form,
                                       bool llmMode) {
  const AgencyReply reply = v09UpstreamReply(upstream, form, llmMode);
  writePartnerV07JSON(w, reply.status, reply.body);
}

}  // namespace velkin
