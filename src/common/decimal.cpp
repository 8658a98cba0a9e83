#include "common/decimal.h"

#include <charconv>

namespace velkin {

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

}  // namespace velkin
