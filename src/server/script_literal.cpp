/*
 * Turns text into a double-quoted JavaScript literal, one code point at a time; decodeRune moves
 * the index forward, which is why the loop has no step of its own.
 */
#include "server/script_literal.h"

#include "common/text.h"

#include <fmt/format.h>

namespace velkin {

std::string jsStringLiteral(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decodeRune(text, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      // Older JavaScript engines treat U+2028 and U+2029 as line ends, which would break the
      // literal.
      case 0x2028: out += "\\u2028"; break;
      case 0x2029: out += "\\u2029"; break;
      default:
        // Control characters without a short form get two hex digits: 0x1b becomes \x1b.
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
        } else {
          appendRune(out, c);
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace velkin
