// Reading base-10 integers from text, independent of the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velkin {

// The whole text as one base-10 integer: an optional "+" or "-", then at least one digit and
// nothing else (no blanks). Fails for an empty text and for values beyond 64 bits.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

}  // namespace velkin
