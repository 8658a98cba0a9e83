// The desktop-entry files this program writes and reads back: the autostart entry, the menu and
// desktop shortcuts, and the uninstall entry. Only the "[Desktop Entry]" group is read; its values
// carry the format's escapes (\s, \n, \t, \r, \\), so a value holding a line feed stays one key;
// blanks (space, tab, CR) around keys and values are not part of them, so a value's blank at
// either end is written escaped.
#pragma once

#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkin {

// The keys of the "[Desktop Entry]" group in file order, values unescaped.
using DesktopEntryKeys = std::vector<std::pair<std::string, std::string>>;

std::string escapeDesktopEntryValue(std::string_view text);
std::string unescapeDesktopEntryValue(std::string_view text);

// The group's keys; lines of other groups, comments and lines without "=" are skipped. A key
// given twice keeps its last value in entryValue.
DesktopEntryKeys parseDesktopEntry(std::string_view text);
// The last value of a key, or nothing.
std::optional<std::string> entryValue(const DesktopEntryKeys& keys, std::string_view key);

// "[Desktop Entry]" and one "Key=value" line a key, values escaped.
std::string renderDesktopEntry(const DesktopEntryKeys& keys);
// Writes the entry whole (writeFileAtomic) after creating its folder (0755).
Status writeDesktopEntry(const std::string& path, const DesktopEntryKeys& keys, unsigned mode);

}  // namespace velkin
