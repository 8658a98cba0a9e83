#include "common/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velkin {

namespace {

bool isDigitIn(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Where the leading digit of a well-formed mantissa stands, plus the exponent: the power (of ten,
// or of two for hexadecimal text) of the value's magnitude, roughly. Only its sign is used, to tell
// an overflow from an underflow, which lie hundreds of powers away from zero.
long long roughMagnitude(std::string_view body, bool hex) {
  const char exponentMark = hex ? 'p' : 'e';
  long long intDigits = 0;
  long long firstNonZero = 0;  // power of the first non-zero digit, in digits
  bool found = false;
  bool afterPoint = false;
  long long fracIndex = 0;
  std::size_t i = 0;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    if (!isDigitIn(c, hex)) break;
    if (afterPoint) {
      ++fracIndex;
      if (!found && c != '0') {
        firstNonZero = -fracIndex;
        found = true;
      }
    } else {
      if (!found && c != '0') {
        firstNonZero = intDigits;  // corrected below by the count of integer digits
        found = true;
      }
      ++intDigits;
    }
  }
  if (found && firstNonZero >= 0) firstNonZero = intDigits - firstNonZero - 1;
  long long exponent = 0;
  if (i < body.size() && (body[i] == exponentMark || body[i] == exponentMark - ('a' - 'A'))) {
    ++i;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (body[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return (hex ? 4 : 1) * firstNonZero + exponent;
}

}  // namespace

std::optional<std::int64_t> parseDecimalInt64(std::string_view text) {
  // from_chars takes a leading "-" but no "+"; a "+" followed by another sign is not a number.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

std::optional<double> parseFloat64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
    // The mantissa must follow at once (no second sign, no word), and the exponent is required.
    if (text.empty() || !(isDigitIn(text.front(), true) || text.front() == '.')) return std::nullopt;
    if (text.find_first_of("pP") == std::string_view::npos) return std::nullopt;
  } else if (text.empty() || text.front() == '+' || text.front() == '-') {
    return std::nullopt;
  }
  double value = 0;
  const char* end = text.data() + text.size();
  const auto format = hex ? std::chars_format::hex : std::chars_format::general;
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, format);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    if (roughMagnitude(text, hex) >= 0) return std::nullopt;  // too large
    value = 0;
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace velkin
