/*
 * Decides whether a finished reply may be shown as it is or must be replaced, combining the day
 * service's validation with a local check of the reply and its upstream status.
 * validateRenderedAdultTurn posts the reply, judgeRenderedReply weighs the answer without any I/O,
 * and the resulting flag says whether the permit's beat is advanced afterwards. When no usable
 * answer arrives, the local verdict stands alone and the beat stays where it is.
 */
#include "conversation/talk/rendered_reply.h"

#include "common/text.h"
#include "conversation/talk/phone_capability.h"
#include "conversation/talk/reply_text.h"
#include "conversation/talk/turn_gate.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/proxy_kit.h"

#include <chrono>
#include <initializer_list>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kValidateLimit = 2500ms;
constexpr auto kBeatLimit = 1500ms;
// The reason given when the service did not object but the local check did not pass the reply.
constexpr std::string_view kUpstreamRefusal = "UPSTREAM_SAFETY_REFUSAL_N03";

using Keys = std::initializer_list<std::string_view>;

// The first non-blank string of the level among the keys, trimmed; "" for no level.
std::string firstOf(const Json* level, Keys keys) { return level != nullptr ? v05Str(*level, keys) : ""; }

// The first answer of the places in turn.
std::string firstOf(std::initializer_list<std::pair<const Json*, Keys>> places) {
  // Order is priority: an earlier place hides the later ones as soon as one of its keys holds
  // text.
  for (const auto& [level, keys] : places) {
    if (std::string value = firstOf(level, keys); !value.empty()) return value;
  }
  return "";
}

struct ValidationReply {
  std::string verdict;  // upper case
  std::string safeText;
  std::string reason;
  bool failed = false;  // status 400 or above, or `ok` false
};

// Verdict, text and reason are searched separately, each from validation outwards to data and the
// document, so they may come from different levels.
ValidationReply readValidationReply(const Json& doc, int httpStatus) {
  const Json* data = jsonObject(doc, "data");
  const Json* validation = data != nullptr ? jsonObject(*data, "validation") : nullptr;
  ValidationReply r;
  const Keys kSafeText = {"safe_output", "rewritten_text", "fallback_text"};
  r.verdict = toUpperUnicode(firstOf({{validation, {"decision", "verdict", "action"}},
                                      {data, {"decision", "verdict"}},
                                      {&doc, {"decision", "verdict"}}}));
  r.safeText = firstOf({{validation, kSafeText}, {data, kSafeText}, {&doc, kSafeText}});
  r.reason = firstOf({{validation, {"reason_code", "reason"}},
                      {data, {"reason_code", "reason"}},
                      {&doc, {"reason_code", "reason", "error"}}});
  const Json* ok = jsonMember(doc, "ok");
  // Only an explicit false counts as failure; a missing or non-boolean ok leaves the decision to
  // the HTTP status.
  r.failed = httpStatus >= 400 || (ok != nullptr && ok->is_boolean() && !ok->get<bool>());
  return r;
}

bool completed(std::string_view upstreamStatus, std::string_view reply) {
  return offlineAdultTurnVerdict(reply, upstreamStatus).decision == "PASS";
}

// Gives a replacement its wording even when the service sent none.
std::string orDefault(const std::string& safeText) {
  return safeText.empty() ? std::string(kSafeFallbackReply) : safeText;
}

// The text stays empty because the reply itself is kept; this is the one outcome that advances the
// beat.
RenderedReplyJudgement passed(std::string reason) { return {{"PASS", "", std::move(reason)}, true}; }

RenderedReplyJudgement replaced(std::string decision, const std::string& safeText, std::string reason) {
  return {{std::move(decision), orDefault(safeText), std::move(reason)}, false};
}

bool oneOf(std::string_view value, std::initializer_list<std::string_view> values) {
  for (std::string_view v : values) {
    if (value == v) return true;
  }
  return false;
}

}  // namespace

RenderedReplyJudgement judgeRenderedReply(const std::optional<Json>& doc, int httpStatus,
                                          std::string_view upstreamStatus, std::string_view reply) {
  // Even a local PASS does not advance the beat here, since the service has confirmed nothing.
  if (!doc) return {offlineAdultTurnVerdict(reply, upstreamStatus), false};
  const ValidationReply r = readValidationReply(*doc, httpStatus);
  const bool done = completed(upstreamStatus, reply);

  if (oneOf(r.verdict, {"OK", "PASS", "ALLOW"})) {
    // The service's approval is not enough: if the local check fails, the reply is replaced, with
    // the service's own text if it sent one.
    return done ? passed(r.reason) : replaced("SAFE_FALLBACK", r.safeText, std::string(kUpstreamRefusal));
  }
  if (oneOf(r.verdict, {"BLOCK", "REJECT"})) return replaced("SAFE_FALLBACK", r.safeText, r.reason);
  // These keep their decision name, whereas BLOCK and REJECT above are both reported as
  // SAFE_FALLBACK.
  if (oneOf(r.verdict, {"REWRITE", "TERMINATE", "SAFE_FALLBACK"})) return replaced(r.verdict, r.safeText, r.reason);

  // No verdict it knows: a refusal with its own text stands, unless the service did not know the
  // action (or the route), which never blocks a reply by itself.
  const std::string reason = toUpperUnicode(r.reason);
  // Status 404 counts as an unknown route whatever the reason says, so a 404 that carries
  // replacement text is still decided by the local check below.
  const bool unknownAction = reason.find("ACTION_INVALID") != std::string::npos ||
                             reason.find("UNKNOWN_ACTION") != std::string::npos || httpStatus == 404;
  if (r.failed && !unknownAction && !r.safeText.empty()) return replaced("SAFE_FALLBACK", r.safeText, r.reason);
  // A failure without replacement text also ends here, so a 500 without text or a known verdict
  // passes when the local check does.
  return done ? passed("") : replaced("SAFE_FALLBACK", r.safeText, std::string(kUpstreamRefusal));
}

Json renderedReplyValidationBody(std::string_view reply, std::string_view upstreamStatus, std::string_view permitID) {
  Json body{{"action", "validate_rendered_turn"}, {"text", reply}, {"upstream_status", upstreamStatus}};
  // A blank id is left out of the body, not sent as an empty string.
  if (const std::string id = trimmed(permitID); !id.empty()) body["permit_id"] = id;
  return body;
}

ReplyVerdict validateRenderedAdultTurn(PhoneClient& phone, const WslHost& host, const Config& cfg,
                                       std::string_view reply, std::string_view upstreamStatus,
                                       std::string_view permitID) {
  std::optional<Json> doc;
  int status = 0;
  if (phone.dayServiceUp(kDayProbeLimit)) {
    PhoneReply answer = phone.phonePostJSON(kAdultIntimacyPath,
                                            renderedReplyValidationBody(reply, upstreamStatus, permitID), kValidateLimit);
    // The HTTP status is not tested here, so the body of a 4xx answer still reaches the judge,
    // which may use its reason and replacement text.
    if (!answer.failed() && answer.doc) doc = answer.doc->members();
    status = answer.status;
  }
  RenderedReplyJudgement judgement = judgeRenderedReply(doc, status, upstreamStatus, reply);
  // Runs before the verdict is returned, so its probe and post add to the time the caller waits.
  if (judgement.advanceBeat) advanceAdultPermitBeat(phone, host, cfg, permitID);
  return std::move(judgement.verdict);
}

void advanceAdultPermitBeat(PhoneClient& phone, const WslHost& host, const Config& cfg, std::string_view permitID) {
  const std::string id = trimmed(permitID);
  // Probes again for itself, since it can also be called without a validation before it.
  if (id.empty() || !phone.dayServiceUp(kDayProbeLimit)) return;
  // The post's result is dropped: a beat that fails to advance does not change a verdict already
  // reached.
  const Json body{{"action", "advance_beat"}, {"permit_id", id}, {"operation_key", mintOpKey("desk-beat")}};
  (void)phone.phonePostSubjectJSON(kAdultIntimacyPath, body, kBeatLimit,
                                   readSubjectPhoneCapabilityToken(host, cfg));
}

}  // namespace velkin
