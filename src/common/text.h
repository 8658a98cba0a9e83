// Text helpers that count and cut in characters (Unicode code points), not bytes.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

// Number of code points; invalid bytes count as one character each.
std::size_t runeCount(std::string_view s);

// The first n code points of s (all of s when it is shorter).
std::string truncateRunes(std::string_view s, std::size_t n);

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

// The text between two characters with every occurrence of `from` replaced by `to`.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

}  // namespace velkin
