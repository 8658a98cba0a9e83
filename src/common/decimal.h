// Reading numbers from text, independent of the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velkin {

// The whole text as one base-10 integer: an optional "+" or "-", then at least one digit and
// nothing else (no blanks). Fails for an empty text and for values beyond 64 bits.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

// The whole text as one 64-bit floating-point number, with no blanks around it: an optional "+"
// or "-", then a decimal number with an optional exponent ("2.5", ".5", "1e-3"), a hexadecimal
// one whose binary exponent is required ("0x1.8p3"), or the words inf, infinity and nan in any
// letter case. A value too large for 64 bits fails; one too small to tell from zero reads as a
// zero of its sign. Anything else fails.
std::optional<double> parseFloat64(std::string_view text);

}  // namespace velkin
