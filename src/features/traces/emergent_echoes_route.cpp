/*
 * Describes the emergent-echoes route as one V08Route value and supplies the checks its POST
 * actions need. Each action has a small check function that passes its table of required texts to
 * checkEchoAction, which copies accepted members from the body into the request and returns a
 * refusal or nothing. Members that a check does not name are not copied by it. Replies to GET are
 * shaped by the scrubber named in the route.
 */
#include "features/traces/emergent_echoes_route.h"

#include "features/traces/echoes_scrub.h"
#include "features/traces/v08_forbidden_fields.h"
#include "living/kit/phone_paths.h"

#include <array>
#include <span>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kKeyPrefix = "desk-echo";
constexpr int kRefRunes = 96;

// A text that must be given, with the most characters accepted; a longer one is refused, not cut.
struct RequiredText {
  const char* name;
  int max;
};

constexpr std::array<RequiredText, 1> kConfirmFields = {{{"idiom_id", 96}}};
constexpr std::array<RequiredText, 3> kProposeFields = {{{"phrase", 24}, {"meaning_cn", 120}, {"origin_summary_cn", 140}}};
constexpr std::array<RequiredText, 3> kNoticeFields = {{{"target_ref", 96}, {"target_title_cn", 80}, {"notice_cn", 160}}};

// Adds the optional member when it was given; false when it was given and is not ok.
bool takeOptional(const Json& body, Json& request, const char* key) {
  // A given but unacceptable member stops the action instead of being left out: origin_ref null is
  // simply omitted, while origin_ref "  " or one of 97 characters is refused.
  const OptionalText given = v08EmergentOptionalStr(body, key, kRefRunes);
  if (!given.ok) return false;
  if (given.present) request[key] = given.text;
  return true;
}

// The required texts, checked together, then origin_ref (when the action takes it), then
// intent_fingerprint.
std::optional<PartnerRefusal> checkEchoAction(const Json& body, Json& request, std::span<const RequiredText> required,
                                              bool takesOriginRef) {
  // The loop goes on after a bad field, and good ones are already in the request by then. A
  // returned refusal can thus leave the request partly filled; only nullopt means it is complete.
  bool allGiven = true;
  for (const RequiredText& field : required) {
    const auto it = body.find(field.name);
    const auto text = it == body.end() ? std::nullopt : v08CleanRequiredStr(*it, 1, field.max);
    if (text) {
      request[field.name] = *text;
    } else {
      allGiven = false;
    }
  }
  if (!allGiven) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  // An origin_ref sent with an action that does not take it is neither checked nor copied.
  if (takesOriginRef && !takeOptional(body, request, "origin_ref")) return partnerRefusal(400, "INVALID_ORIGIN_REF");
  if (!takeOptional(body, request, "intent_fingerprint")) return partnerRefusal(400, "INVALID_INTENT_FINGERPRINT");
  return std::nullopt;
}

std::optional<PartnerRefusal> confirmSharedIdiom(const Json& body, Json& request) {
  return checkEchoAction(body, request, kConfirmFields, false);
}

std::optional<PartnerRefusal> proposeSharedIdiom(const Json& body, Json& request) {
  return checkEchoAction(body, request, kProposeFields, true);
}

std::optional<PartnerRefusal> addDivergentNotice(const Json& body, Json& request) {
  return checkEchoAction(body, request, kNoticeFields, false);
}

}  // namespace

OptionalText v08EmergentOptionalStr(const Json& request, std::string_view key, int max) {
  const auto it = request.find(key);
  // Null is treated as absent before the cleaning, which would otherwise turn it into a refusal.
  if (it == request.end() || it->is_null()) return {};
  const auto text = v08CleanRequiredStr(*it, 1, max);
  if (!text) return {.text = {}, .present = true, .ok = false};
  return {.text = *text, .present = true, .ok = true};
}

const V08Route& emergentEchoesRoute() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const V08Route route{
      .pattern = "/api/v08/emergent-echoes",
      .phonePath = kV08EmergentEchoesPath,
      .unavailable = "默契说法与同看拾遗模块暂未连接",
      .kind = "emergent_echoes",
      .forbiddenField = v08EmergentHasForbiddenField,
      .actions = {{.name = "confirm_shared_idiom", .check = confirmSharedIdiom, .keyPrefix = kKeyPrefix, .limit = 5s},
                  {.name = "propose_shared_idiom", .check = proposeSharedIdiom, .keyPrefix = kKeyPrefix, .limit = 5s},
                  {.name = "partner_add_divergent_notice", .check = addDivergentNotice, .keyPrefix = kKeyPrefix,
                   .limit = 5s}},
      .subjectOnly = {{.name = "curate_personal_ritual", .code = "SUBJECT_ONLY_ACTION"}},
      .scrub = scrubPartnerEmergentEchoes,
  };
  return route;
}

void v08EmergentEchoesWriteResult(ReplyWriter& w, const PhoneReply& upstream) {
  v08WriteActionResult(w, upstream, emergentEchoesRoute());
}

}  // namespace velkin
