// The pure rules of the co-reading routes: which page a query names, and the normal form that
// tells whether an imported text carries the title of the material already bound.
//
// Pages are counted from 1; the day service splits a material into at most 64 of them. A material
// is at most 24,000 bytes of UTF-8 once its line ends are LF (toLFLineEnds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::int64_t kMaxReadingPage = 64;
inline constexpr std::size_t kMaxReadingMaterialBytes = 24000;

// Whether a page number lies within 1 to 64.
constexpr bool validReadingPage(std::int64_t page) { return page >= 1 && page <= kMaxReadingPage; }

// The page a query value names: trimmed, a decimal integer (an optional sign, leading zeros
// allowed) from 1 to 64; nothing for anything else, absent and empty included.
std::optional<std::int64_t> readingPageFromQuery(std::string_view value);

// Trimmed; then for each bracket pair in the order 《》, 「」, 『』, a text that starts with the
// opening mark and ends with the closing one loses both and is trimmed again. "《「共读」》" is
// "共读"; "《共读" (never closed) stays as it is.
std::string readingTitleNormalForm(std::string_view title);

}  // namespace velkin
