/*
 * Independent, stateless helpers that vet ids, shorten texts and turn JSON values into 64-bit
 * integers; unsuitable input gives false, an empty text or nullopt.
 */
#include "living/proxy_kit.h"

#include "common/decimal.h"
#include "common/text.h"

#include <cmath>

namespace velkin {

namespace {

constexpr std::size_t kMaxProtoIDLength = 200;
constexpr std::int64_t kMaxExactDoubleInt = 9007199254740991;  // 2^53 - 1

bool isProtoIDChar(char c) {
  return isAsciiAlnum(c) || c == '.' || c == '_' || c == ':' || c == '-';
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
  // NULs go before the trim, so that spaces behind a leading or trailing NUL are trimmed too.
  const std::string cleaned = removeNul(s);
  const std::string_view text = trimSpace(cleaned);
  if (n <= 0) return {};
  return truncateRunes(text, static_cast<std::size_t>(n));
}

std::optional<std::int64_t> asInt64Value(const Json& value) {
  // Text skips the 2^53 - 1 bound that numbers meet below.
  if (value.is_string()) return parseDecimalInt64(trimSpace(value.get_ref<const std::string&>()));
  // Must precede is_number_integer, which also accepts unsigned values: 2^64 - 1 read as signed
  // would become -1 and pass the range check.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kMaxExactDoubleInt)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    if (i > kMaxExactDoubleInt || i < -kMaxExactDoubleInt) return std::nullopt;
    return i;
  }
  if (value.is_number_float()) {
    // The range is checked before the cast, which is undefined for NaN or oversized values;
    // fractions drop toward zero, so -2.7 gives -2.
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(kMaxExactDoubleInt)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  return std::nullopt;
}

}  // namespace velkin
