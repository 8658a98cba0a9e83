// What the three living-world payload builders share (living town, inner spark, home craft): the
// result, the order in which a partner request is judged, and the field readers of their rules.
//
// A builder turns one partner request (its action, already trimmed by the caller, and the decoded
// body) into the object posted to the day service, or refuses it. It never reaches the day
// service and never forwards anything of the body it did not check: the upstream object holds
// `action` (trimmed), `operation_key` (the family's prefix and the Unix time in nanoseconds of
// `now`) and the fields its action accepted, nothing else.
//
// Judging, in this order:
//   1. the action is trimmed; an action the companion alone performs: 403 FORBIDDEN_PARTNER_ACTION
//      with the family's sentence, before anything else is looked at;
//   2. an action the family does not know (the empty action too): 400 UNSUPPORTED_ACTION;
//   3. the action's own checks: a refusal (as a rule 400 INVALID_FIELDS with the action's sentence).
// A refusal is {ok: false, error, reason} plus reason_code where the action gives one.
//
// Field readers (the rules of every builder):
//  - texts through v05Str: the first listed key holding a string that is not blank, trimmed;
//    other types count as absent; lengths in characters count code points, ids count UTF-8 bytes;
//  - whole numbers only from JSON numbers, cut toward zero, saturating at the 64-bit bounds (so
//    1e300 is the largest integer, never an undefined conversion); strings count as absent;
//  - flags only when their value is a boolean.
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "living/kit/partner_refusal.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velkin {

// A builder's answer: the upstream object, or the refusal (400 or 403).
struct V05Payload {
  Json upstream = Json::object();
  std::optional<PartnerRefusal> refusal{};
  bool refused() const { return refusal.has_value(); }
};

using V05PayloadBuilder = V05Payload (*)(std::string_view action, const Json& body, SystemTime now);

// 400 {ok: false, error: "INVALID_FIELDS", reason}: one action's checks refuse a request.
PartnerRefusal v05InvalidFields(std::string_view reason);

// One action: adds the fields it accepts to `upstream`, or says why it refuses.
using V05ActionChecks = std::optional<PartnerRefusal> (*)(const Json& body, Json& upstream);

struct V05Action {
  std::string_view name;
  V05ActionChecks checks;
};

// A builder as data.
struct V05PayloadFamily {
  std::string_view keyPrefix;                     // "op_v05lt_", ...
  std::span<const std::string_view> companionOnly;  // refused 403 whatever the body
  std::string_view companionOnlyReason{};
  std::span<const V05Action> actions;
  std::string_view unsupportedReason;
};

V05Payload buildV05Payload(const V05PayloadFamily& family, std::string_view action, const Json& body, SystemTime now);

// ---- field readers of the actions' checks ----

// The whole number of a JSON number member (see the header); nullopt for any other value.
std::optional<std::int64_t> v05WholeNumber(const Json& body, std::string_view key);

// The text has lo to hi characters (code points).
bool v05RunesWithin(std::string_view text, std::size_t lo, std::size_t hi);
// The text has lo to hi UTF-8 bytes.
bool v05BytesWithin(std::string_view text, std::size_t lo, std::size_t hi);

// upstream[sentAs] = v05Str(body, from) when that is not empty; otherwise the refusal with `reason`.
std::optional<PartnerRefusal> v05RequireText(const Json& body, std::initializer_list<std::string_view> from,
                                         std::string_view sentAs, Json& upstream, std::string_view reason);
// upstream[key] = the text when it is not empty.
void v05PutGiven(Json& upstream, std::string_view key, const std::string& text);
// upstream[key] = v05Str(body, {key}) when that is not empty.
void v05CopyGivenText(const Json& body, std::string_view key, Json& upstream);
// upstream[key] = body[key] when that is a boolean.
void v05CopyFlag(const Json& body, std::string_view key, Json& upstream);

}  // namespace velkin
