#include "platform/desktop_entry.h"

#include "common/files.h"
#include "common/text.h"

namespace velkin {

namespace {

constexpr std::string_view kEntryGroup = "[Desktop Entry]";

}  // namespace

std::string escapeDesktopEntryValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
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
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimSpace(text.substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      inEntry = line == kEntryGroup;
      continue;
    }
    const auto eq = line.find('=');
    if (!inEntry || line.starts_with('#') || eq == std::string_view::npos) continue;
    keys.emplace_back(std::string(trimSpace(line.substr(0, eq))), unescapeDesktopEntryValue(trimSpace(line.substr(eq + 1))));
  }
  return keys;
}

std::optional<std::string> entryValue(const DesktopEntryKeys& keys, std::string_view key) {
  std::optional<std::string> found;
  for (const auto& [k, v] : keys) {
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
