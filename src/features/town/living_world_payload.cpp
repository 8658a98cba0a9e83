/*
 * Holds the judging order shared by the payload families and the small field helpers their checks
 * use. An action name is first held against the companion-only list, then looked up, and only
 * after that does its own check see the body. Some helpers refuse, such as v05RequireText; the
 * copying ones skip a field that is absent or of the wrong kind. The caller gets either a refusal
 * or the finished upstream object.
 */
#include "features/town/living_world_payload.h"

#include "common/text.h"
#include "living/kit/action_lookup.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velkin {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

V05Payload refusal(int status, std::string_view error, std::string_view reason) {
  return V05Payload{.refusal = PartnerRefusal{.status = status, .reason = std::string(reason), .error = std::string(error)}};
}

// A double cut toward zero, held within the 64-bit range.
std::int64_t saturatedTruncation(double d) {
  // 2^63 is exactly representable; every double at or beyond it is out of range.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // Casting a double outside the range is undefined behaviour, so both ends are caught first: 1e19
  // gives the maximum, and -2.7 goes on to become -2. NaN passes both tests, so the caller must
  // turn it away.
  if (d >= kTwoTo63) return Limits::max();
  if (d <= -kTwoTo63) return Limits::min();
  return static_cast<std::int64_t>(std::trunc(d));
}

}  // namespace

PartnerRefusal v05InvalidFields(std::string_view reason) {
  return PartnerRefusal{.status = 400, .reason = std::string(reason), .error = "INVALID_FIELDS"};
}

V05Payload buildV05Payload(const V05PayloadFamily& family, std::string_view action, const Json& body, SystemTime now) {
  const std::string name = trimmed(action);
  const auto& forbidden = family.companionOnly;
  if (std::find(forbidden.begin(), forbidden.end(), name) != forbidden.end()) {
    return refusal(403, "FORBIDDEN_PARTNER_ACTION", family.companionOnlyReason);
  }
  const V05Action* known = findActionNamed(family.actions, name);
  if (known == nullptr) return refusal(400, "UNSUPPORTED_ACTION", family.unsupportedReason);
  V05Payload out;
  // The key is the prefix and the time in nanoseconds, so the same now gives the same key again.
  out.upstream = Json{{"action", name}, {"operation_key", std::string(family.keyPrefix) + std::to_string(unixNanos(now))}};
  if (std::optional<PartnerRefusal> refused = known->checks(body, out.upstream)) {
    // A new payload is returned, so fields the check had already written do not travel with the
    // refusal.
    return V05Payload{.refusal = std::move(refused)};
  }
  return out;
}

std::optional<std::int64_t> v05WholeNumber(const Json& body, std::string_view key) {
  if (!body.is_object()) return std::nullopt;
  const auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  // Tested before the signed case, because an unsigned number also counts as an integer and a
  // large one would wrap to a negative: 2^63 is held at 2^63 - 1.
  if (it->is_number_unsigned()) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), Limits::max()));
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (std::isnan(d)) return std::nullopt;
    return saturatedTruncation(d);
  }
  return std::nullopt;
}

// Counts characters, where v05BytesWithin counts bytes: a text of two Chinese characters is 2 here
// and 6 there. Both bounds are included.
bool v05RunesWithin(std::string_view text, std::size_t lo, std::size_t hi) {
  const std::size_t n = runeCount(text);
  return n >= lo && n <= hi;
}

bool v05BytesWithin(std::string_view text, std::size_t lo, std::size_t hi) {
  return text.size() >= lo && text.size() <= hi;
}

std::optional<PartnerRefusal> v05RequireText(const Json& body, std::initializer_list<std::string_view> from,
                                         std::string_view sentAs, Json& upstream, std::string_view reason) {
  std::string text = v05Str(body, from);
  if (text.empty()) return v05InvalidFields(reason);
  upstream[std::string(sentAs)] = std::move(text);
  return std::nullopt;
}

void v05PutGiven(Json& upstream, std::string_view key, const std::string& text) {
  // An empty text is left out, not sent as "".
  if (!text.empty()) upstream[std::string(key)] = text;
}

void v05CopyGivenText(const Json& body, std::string_view key, Json& upstream) {
  v05PutGiven(upstream, key, v05Str(body, {key}));
}

void v05CopyFlag(const Json& body, std::string_view key, Json& upstream) {
  if (!body.is_object()) return;
  const auto it = body.find(key);
  // Only a real boolean is copied: false is sent, while "true" or 1 is dropped.
  if (it != body.end() && it->is_boolean()) upstream[std::string(key)] = it->get<bool>();
}

}  // namespace velkin
