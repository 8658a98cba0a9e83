/*
 * Walks the text one code point at a time and stops at the first one refused by the control rule,
 * the fixed ranges or the symbol table.
 */
#include "features/stage/plain_text_check.h"

#include "common/text.h"

#include <algorithm>
#include <iterator>

namespace velkin {

namespace {

struct CodeRange {
  char32_t lo;
  char32_t hi;
};

// The binary search below needs these ranges in ascending order and without overlap.
constexpr CodeRange kSymbolOther[] = {
#include "features/stage/symbol_other_ranges.inc"
};

bool isSymbolOther(char32_t c) {
  // Finds the first range starting after c, so only the one before it can hold c; at the beginning
  // there is none.
  const auto* it = std::upper_bound(std::begin(kSymbolOther), std::end(kSymbolOther), c,
                                    [](char32_t value, const CodeRange& r) { return value < r.lo; });
  return it != std::begin(kSymbolOther) && c <= std::prev(it)->hi;
}

bool isLatin1Control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool isDisallowed(char32_t c, bool allowLineBreaks) {
  if (isLatin1Control(c)) return !(allowLineBreaks && (c == U'\n' || c == U'\r' || c == U'\t'));
  if ((c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0xFE00 && c <= 0xFE0F)) return true;
  return isSymbolOther(c);
}

}  // namespace

bool containsDisallowedEmojiOrControl(std::string_view text, bool allowLineBreaks) {
  // The loop has no step of its own: decodeRune advances i.
  for (std::size_t i = 0; i < text.size();) {
    if (isDisallowed(decodeRune(text, i), allowLineBreaks)) return true;
  }
  return false;
}

}  // namespace velkin
