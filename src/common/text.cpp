/*
 * Decodes, measures, cuts, trims and re-cases UTF-8 text. Most of it rests on decodeRune, which
 * reads one code point at an index and moves the index on; a malformed byte gives U+FFFD and a
 * step of one, so loops over it end on any input. Functions that return slices keep malformed
 * bytes as they were, while those that rebuild text through appendRune write U+FFFD in their
 * place. The only lasting state is one locale object, made on first use.
 */
#include "common/text.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace velkin {

namespace {

// U+200B lies just past the range below and does not count as white space, so trimming keeps it.
bool isSpaceRune(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// A C.UTF-8 locale object for towlower_l, made once; the process locale is never consulted.
locale_t utf8Locale() {
  // Stays null when the locale cannot be made; mapRunes checks for that. It is kept for the life
  // of the process.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

// Needs i < s.size(), since the first byte is read unchecked. The lead byte gives the length and
// the top bits, and each following byte adds six more: E2 82 AC starts with 0x2, becomes 0x82,
// then 0x20AC.
char32_t decodeRune(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { len = 2; c = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; c = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; c = b0 & 0x07; min = 0x10000; }
  else { ++i; return 0xFFFD; }
  // A sequence cut off by the end of the text uses up its lead byte alone, so E2 82 at the end
  // decodes as two U+FFFD.
  if (i + len > s.size()) { ++i; return 0xFFFD; }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    c = (c << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 would give 0, below the minimum 0x80 for two bytes), surrogates
  // and values past the Unicode range.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) { ++i; return 0xFFFD; }
  i += len;
  return c;
}

// Does not check c, so callers must pass a valid code point. U+00E9 takes the two-byte branch and
// becomes C3 A9.
void appendRune(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t runeCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    decodeRune(s, i);
    ++n;
  }
  return n;
}

std::string truncateRunes(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) decodeRune(s, i);
  return std::string(s.substr(0, i));
}

std::string_view wholeRunesWithin(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  std::size_t end = 0;
  // end trails next by one character and is not moved when the loop breaks. With "a€b" and
  // maxBytes 3, next goes to 1 and then 4, so end stays at 1 and the result is "a".
  for (std::size_t next = 0; next < s.size(); end = next) {
    decodeRune(s, next);
    if (next > maxBytes) break;
  }
  return s.substr(0, end);
}

std::string cutBytes(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  // The mark comes on top of maxBytes, so the result can be longer than the limit.
  return std::string(wholeRunesWithin(s, maxBytes)).append("…");
}

std::string_view lastRunes(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  // Skips the surplus from the front: five characters with n = 2 skip three. Counting and skipping
  // both use decodeRune, so they agree on malformed bytes too.
  for (std::size_t count = runeCount(s); count > n; --count) decodeRune(s, i);
  return s.substr(i);
}

std::string clipRunes(std::string_view s, std::size_t n) {
  if (runeCount(s) <= n) return std::string(s);
  return truncateRunes(s, n).append("…");
}

std::string_view trimSpace(std::string_view s) {
  // Most texts start and end with a printable ASCII character: nothing to trim.
  const auto plain = [](char c) { return c > ' ' && c < 0x7f; };
  if (s.empty() || (plain(s.front()) && plain(s.back()))) return s;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t next = start;
    if (!isSpaceRune(decodeRune(s, next))) break;
    start = next;
  }
  std::size_t end = s.size();
  while (end > start) {
    // step back to the start of the last code point
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(s[back]) & 0xC0) == 0x80 && end - back < 4) --back;
    // Decoding again from the guessed start confirms the step back. If the character does not stop
    // exactly at end, the tail is malformed and is kept.
    std::size_t probe = back;
    const char32_t c = decodeRune(s, probe);
    if (probe != end || !isSpaceRune(c)) break;
    end = back;
  }
  return s.substr(start, end - start);
}

std::string trimmed(std::string_view s) { return std::string(trimSpace(s)); }

std::string collapseWhiteSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pendingBlank = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    if (isSpaceRune(decodeRune(s, i))) {
      // Stays false while nothing has been written, which drops leading blanks. Trailing ones
      // vanish because a blank is written only before a following character: " a  b " gives "a b".
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out.push_back(' ');
    pendingBlank = false;
    out.append(s.substr(start, i - start));
  }
  return out;
}

std::string removeNul(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\0') out.push_back(c);
  }
  return out;
}

bool isValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    // U+FFFD may also be really present in the text. Then it takes three bytes, while a decoding
    // failure advances by one, which tells the two apart.
    if (decodeRune(s, i) == 0xFFFD && !(i - at == 3 && s.substr(at, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

std::string toValidUTF8(std::string_view s) {
  if (isValidUTF8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) appendRune(out, decodeRune(s, i));
  return out;
}

namespace {

// Maps every code point of s: ASCII by `ascii`, the rest through the C.UTF-8 locale object.
template <class AsciiMap, class WideMap>
std::string mapRunes(std::string_view s, AsciiMap ascii, WideMap wide) {
  // Pure ASCII text is mapped byte by byte, with no decoding and no need for the locale.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(s);
    for (char& c : out) c = ascii(c);
    return out;
  }
  std::string out;
  out.reserve(s.size());
  // Without a locale, characters beyond ASCII keep their case and only the ASCII letters change.
  locale_t loc = utf8Locale();
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = decodeRune(s, i);
    if (c < 0x80) {
      c = static_cast<unsigned char>(ascii(static_cast<char>(c)));
    } else if (loc != static_cast<locale_t>(nullptr)) {
      c = static_cast<char32_t>(wide(static_cast<wint_t>(c), loc));
    }
    appendRune(out, c);
  }
  return out;
}

}  // namespace

std::string toLowerUnicode(std::string_view s) {
  return mapRunes(s, asciiLower, [](wint_t c, locale_t loc) { return towlower_l(c, loc); });
}

std::string toUpperUnicode(std::string_view s) {
  return mapRunes(s, asciiUpper, [](wint_t c, locale_t loc) { return towupper_l(c, loc); });
}

std::string toLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool equalFoldUnicode(std::string_view a, std::string_view b) {
  // Each code point maps to exactly one other, so "ß" and "ss" stay different.
  return toLowerUnicode(a) == toLowerUnicode(b);
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool endsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position without moving pos, and the loop would not end.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // The search goes on behind the match and never looks at inserted text: replacing "aa" by "b"
    // in "aaa" gives "ba".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string joinText(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The pairs must go first; otherwise each CR LF would turn into two line breaks.
std::string toLFLineEnds(std::string_view text) { return replaceAll(replaceAll(text, "\r\n", "\n"), "\r", "\n"); }

}  // namespace velkin
