/*
 * Converts between desktop-entry text and a list of keys, and writes such text to disk. Parsing
 * trims blanks before it unescapes, while rendering escapes what trimming or line splitting would
 * destroy, so values survive a round trip. Keys are written as given, without escaping.
 */
#include "platform/desktop_entry.h"

#include "common/files.h"

namespace velkin {

namespace {

constexpr std::string_view kEntryGroup = "[Desktop Entry]";

// The blanks around keys, values and lines (a line ending in CR LF loses its CR too).
std::string_view trimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string escapeDesktopEntryValue(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A blank at either end would be taken for the space around "=".
    if (c == ' ' && (i == 0 || i + 1 == text.size())) {
      // Only a space at the very start or end is escaped: " a b" becomes "\sa b".
      out += "\\s";
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeDesktopEntryValue(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (const char next = text[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += next;  // "\\" and anything unknown
    }
  }
  return out;
}

DesktopEntryKeys parseDesktopEntry(std::string_view text) {
  DesktopEntryKeys keys;
  bool inEntry = false;
  std::size_t start = 0;
  // A final line without a line feed is still read: end becomes the text's size and start moves
  // one past it, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimBlanks(text.substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      // Any other group header switches reading off until the entry group appears again.
      inEntry = line == kEntryGroup;
      continue;
    }
    const auto eq = line.find('=');
    if (!inEntry || line.starts_with('#') || eq == std::string_view::npos) continue;
    // The line splits at its first "=", so the value may contain more of them. Unescaping comes
    // after trimming; the other way round, the space from a leading \s would be trimmed away.
    keys.emplace_back(std::string(trimBlanks(line.substr(0, eq))), unescapeDesktopEntryValue(trimBlanks(line.substr(eq + 1))));
  }
  return keys;
}

std::optional<std::string> entryValue(const DesktopEntryKeys& keys, std::string_view key) {
  std::optional<std::string> found;
  for (const auto& [k, v] : keys) {
    // No early exit, so that a later duplicate replaces an earlier one.
    if (k == key) found = v;
  }
  return found;
}

std::string renderDesktopEntry(const DesktopEntryKeys& keys) {
  std::string out(kEntryGroup);
  out += '\n';
  for (const auto& [k, v] : keys) out += k + "=" + escapeDesktopEntryValue(v) + "\n";
  return out;
}

Status writeDesktopEntry(const std::string& path, const DesktopEntryKeys& keys, unsigned mode) {
  if (Status dir = makeDirs(dirName(path), 0755); !dir.ok()) return dir;
  return writeFileAtomic(path, renderDesktopEntry(keys), mode);
}

}  // namespace velkin
