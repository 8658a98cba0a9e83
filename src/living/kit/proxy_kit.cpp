/*
 * Checks and reshapes JSON values from a request, giving back a cleaned value or a refusal.
 * Members are reached through member(), which folds absent and null into one case, and texts
 * through stringValue(); whole numbers go through wholeNumber() or the decimal parser. Stricter
 * checks build on plainer ones: v02CleanSafeID on v08CleanRequiredStr, v02OptStr and
 * v04OperationKey on v04TruncateRunes. Nothing is kept between calls, so their order does not
 * matter.
 */
#include "living/kit/proxy_kit.h"

#include "common/clock.h"
#include "common/decimal.h"
#include "common/text.h"

#include <cmath>

namespace velkin {

namespace {

constexpr std::size_t kMaxProtoIDLength = 200;
constexpr std::size_t kMaxSafeIDLength = 96;
constexpr int kOperationKeyChars = 96;
constexpr std::int64_t kMaxExactDoubleInt = 9007199254740991;  // 2^53 - 1
// 2^63 is exact as a double, while INT64_MAX would round up to this same value; hence the upper
// test in wholeNumber is >= and not >.
constexpr double kTwoTo63 = 9223372036854775808.0;

bool isProtoIDChar(char c) { return isAsciiAlnum(c) || c == '.' || c == '_' || c == ':' || c == '-'; }

// The pointer leads into object, so it must not outlive it.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

const std::string* stringValue(const Json& value) {
  return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

// A JSON number as a whole 64-bit integer, when it is one.
std::optional<std::int64_t> wholeNumber(const Json& value) {
  // is_number_integer() holds for unsigned values too, so this branch comes first:
  // 9223372036854775808 would otherwise wrap to a negative number instead of being refused.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The range is checked before the cast, which is undefined for a double outside 64 bits. 3.0
    // gives 3; 3.5 is refused.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwoTo63 || d >= kTwoTo63) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

bool validProtoID(std::string_view id) {
  if (id.empty() || id.size() > kMaxProtoIDLength) return false;
  for (const char c : id) {
    if (!isProtoIDChar(c)) return false;
  }
  // "/" is not among the allowed characters; "." alone would be a path segment that a server's
  // path cleaning removes, so that the request would reach another path.
  return id != "." && id.find("..") == std::string_view::npos;
}

std::string v04TruncateRunes(std::string_view s, int n) {
  const std::string cleaned = removeNul(s);
  const std::string_view text = trimSpace(cleaned);
  // Must precede the cast to size_t, where -1 would become a huge limit.
  if (n <= 0) return {};
  return truncateRunes(text, static_cast<std::size_t>(n));
}

std::optional<std::int64_t> asInt64Value(const Json& value) {
  // Texts return here, before the 2^53 - 1 bound: "9007199254740993" is accepted as a string but
  // refused as a number.
  if (const std::string* s = stringValue(value)) return parseDecimalInt64(trimSpace(*s));
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(kMaxExactDoubleInt)) return std::nullopt;
    // 2.9 gives 2 and -2.9 gives -2, whereas v02StrictIntRange refuses both.
    return static_cast<std::int64_t>(std::trunc(d));
  }
  const auto n = wholeNumber(value);
  if (!n || *n > kMaxExactDoubleInt || *n < -kMaxExactDoubleInt) return std::nullopt;
  return n;
}

std::optional<std::string> v02ExtractAction(const Json& body) {
  const Json* action = member(body, "action");
  if (action == nullptr) return std::string();
  if (const std::string* s = stringValue(*action)) return trimmed(*s);
  return std::nullopt;
}

std::optional<std::int64_t> v02StrictIntRange(const Json& value, std::int64_t lo, std::int64_t hi) {
  const std::string* s = stringValue(value);
  const std::optional<std::int64_t> n = s ? parseDecimalInt64(trimSpace(*s)) : wholeNumber(value);
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return n;
}

std::optional<double> v02StrictFloatRange(const Json& value, double lo, double hi) {
  std::optional<double> x;
  if (const std::string* s = stringValue(value)) {
    x = parseFloat64(trimSpace(*s));
  } else if (value.is_number()) {
    x = value.get<double>();
  }
  // NaN compares false with both bounds, so without isfinite it would pass as within range.
  if (!x || !std::isfinite(*x) || *x < lo || *x > hi) return std::nullopt;
  return x;
}

std::optional<std::string> v02OptStr(const Json& body, std::string_view key, int max) {
  const Json* value = member(body, key);
  if (value == nullptr) return std::string();
  if (const std::string* s = stringValue(*value)) return v04TruncateRunes(*s, max);
  return std::nullopt;
}

std::optional<std::string> v08CleanRequiredStr(const Json& value, int min, int max) {
  const std::string* s = stringValue(value);
  if (s == nullptr) return std::nullopt;
  std::string text = trimmed(*s);
  const std::size_t n = runeCount(text);
  // The empty test stands apart from min, so a min of 0 still refuses blank text.
  if (text.empty() || static_cast<long long>(n) < min || static_cast<long long>(n) > max) return std::nullopt;
  return text;
}

OptionalText v08CleanOptionalStr(const Json& value, int max) {
  if (value.is_null()) return {};
  const std::string* s = stringValue(value);
  if (s == nullptr) return {"", true, false};
  std::string text = trimmed(*s);
  if (text.empty()) return {};
  // Testing max > 0 first also keeps a negative max from turning into a huge size_t.
  if (max > 0 && runeCount(text) > static_cast<std::size_t>(max)) return {"", true, false};
  return {std::move(text), true, true};
}

std::optional<std::string> v02CleanSafeID(const Json& value, int max) {
  auto id = v08CleanRequiredStr(value, 1, max);
  if (!id || id->size() > kMaxSafeIDLength || id->find("..") != std::string::npos) return std::nullopt;
  // front() is valid because v08CleanRequiredStr never hands back an empty text. This also refuses
  // "." and "-x", whose characters the loop below would let through.
  if (!isAsciiAlnum(id->front())) return std::nullopt;
  for (const char c : *id) {
    if (!isProtoIDChar(c)) return std::nullopt;
  }
  return id;
}

std::string v05Str(const Json& object, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    const Json* value = member(object, key);
    const std::string* s = value ? stringValue(*value) : nullptr;
    // An unusable member does not end the search: for the keys "a" and "b", {"a": 5, "b": " x "}
    // gives "x".
    if (s == nullptr) continue;
    std::string text = trimmed(*s);
    if (!text.empty()) return text;
  }
  return {};
}

std::string v04OperationKey(const Json& body, std::string_view prefix) {
  const Json* given = member(body, "operation_key");
  if (const std::string* s = given ? stringValue(*given) : nullptr) {
    std::string key = v04TruncateRunes(*s, kOperationKeyChars);
    // A key of nothing but blanks or NUL characters comes out empty and gets a generated one
    // instead.
    if (!key.empty()) return key;
  }
  return "desk-" + std::string(prefix) + "-" + std::to_string(unixNanos());
}

}  // namespace velkin
