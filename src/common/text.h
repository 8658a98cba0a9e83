// Text helpers that count and cut in characters (Unicode code points), not bytes; the ASCII
// character classes of protocol tokens (names, paths, ids), which never consult the process
// locale; and the UTF-8 byte-order mark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// Number of code points; invalid bytes count as one character each.
std::size_t runeCount(std::string_view s);

// The first n code points of s (all of s when it is shorter).
std::string truncateRunes(std::string_view s, std::size_t n);
// s when it has at most maxBytes bytes; otherwise its longest start of whole characters within
// maxBytes bytes, followed by "…" (for output excerpts in logs and errors).
std::string cutBytes(std::string_view s, std::size_t maxBytes);
// The longest start of s of whole characters within maxBytes bytes (all of s when it fits).
std::string_view wholeRunesWithin(std::string_view s, std::size_t maxBytes);
// The last n code points of s (all of s when it is shorter).
std::string_view lastRunes(std::string_view s, std::size_t n);
// s when it has at most n code points, else its first n followed by "…".
std::string clipRunes(std::string_view s, std::size_t n);

// Trims Unicode white space (as Go's strings.TrimSpace does) at both ends.
std::string_view trimSpace(std::string_view s);
std::string trimmed(std::string_view s);
// One line: every run of Unicode white space (line breaks included) becomes one blank; trimmed.
std::string collapseWhiteSpace(std::string_view s);

// Removes every NUL byte.
std::string removeNul(std::string_view s);

// Replaces invalid UTF-8 sequences by U+FFFD.
std::string toValidUTF8(std::string_view s);
bool isValidUTF8(std::string_view s);

// Unicode-aware lower-casing of UTF-8 text (independent of the process locale).
std::string toLowerUnicode(std::string_view s);
// ASCII-only lower-casing, for protocol tokens such as header values and codes.
std::string toLowerASCII(std::string_view s);
bool equalFoldUnicode(std::string_view a, std::string_view b);
// Unicode-aware upper-casing of UTF-8 text, for codes compared in upper case ("ı" gives "I").
std::string toUpperUnicode(std::string_view s);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

// Decodes one code point at s[i]; advances i. Invalid bytes decode to U+FFFD and advance by one.
char32_t decodeRune(std::string_view s, std::size_t& i);
void appendRune(std::string& out, char32_t c);

// ASCII character classes: true only for the ASCII letters and digits, whatever the locale.
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiAlpha(char c) { return isAsciiUpper(c) || isAsciiLower(c); }
constexpr bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
// The ASCII letters changed case; every other byte as it is.
constexpr char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// The UTF-8 byte-order mark, and text without it (when it starts with one).
inline constexpr std::string_view kUtf8BOM = "\xEF\xBB\xBF";
constexpr std::string_view withoutBOM(std::string_view text) {
  return text.starts_with(kUtf8BOM) ? text.substr(kUtf8BOM.size()) : text;
}

// The parts with the separator between each two.
std::string joinText(const std::vector<std::string>& parts, std::string_view separator);

// The text between two characters with every occurrence of `from` replaced by `to`.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// CR LF and then every lone CR as LF.
std::string toLFLineEnds(std::string_view text);

}  // namespace velkin
