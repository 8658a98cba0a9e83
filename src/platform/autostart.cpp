#include "platform/autostart.h"

#include "common/error_text.h"
#include "common/files.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "platform/own_executable.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velkin {

namespace {

constexpr const char* kEntryName = "velkin.desktop";
constexpr const char* kEntryGroup = "[Desktop Entry]";

// The escapes of a desktop entry's string values (\s, \n, \t, \r, \\), both ways.
std::string escapeValue(std::string_view text) {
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

std::string unescapeValue(std::string_view text) {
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

struct EntryKeys {
  bool hasExec = false;
  std::string exec;
  bool hidden = false;
};

// Exec and Hidden of the [Desktop Entry] group.
EntryKeys readEntryKeys(const std::string& text) {
  EntryKeys keys;
  bool inEntry = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trimSpace(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      inEntry = line == kEntryGroup;
      continue;
    }
    const auto eq = line.find('=');
    if (!inEntry || eq == std::string_view::npos) continue;
    const std::string_view key = trimSpace(line.substr(0, eq));
    const std::string value = unescapeValue(trimSpace(line.substr(eq + 1)));
    if (key == "Exec") {
      keys.hasExec = true;
      keys.exec = value;
    } else if (key == "Hidden") {
      keys.hidden = value == "true";
    }
  }
  return keys;
}

}  // namespace

void bindFields(RecordFields& fields, AutostartState& state) {
  fields.add("enabled", state.enabled)
      .add("command", state.command)
      .add("expected", state.expected)
      .add("mismatch", state.mismatch)
      .add("error", state.error);
}

OrderedJson autostartStateJson(const AutostartState& state) { return recordJson(state); }

AutostartPlace defaultAutostartPlace() {
  AutostartPlace place;
  std::string configDir;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    configDir = xdg;
  } else if (home != nullptr && home[0] == '/') {
    configDir = joinPath(home, ".config");
  }
  if (!configDir.empty()) place.entryPath = joinPath(joinPath(configDir, "autostart"), kEntryName);
  place.exePath = ownExecutablePath();
  return place;
}

std::string quoteExecArgument(std::string_view arg) {
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // a lone % would start a field code
    out += c;
  }
  out += '"';
  return out;
}

std::string expectedAutostartCommand(std::string_view exePath) {
  if (exePath.empty()) return {};
  return quoteExecArgument(exePath) + " --hidden";
}

AutostartState ReadAutostart(const AutostartPlace& place) {
  AutostartState state;
  state.expected = expectedAutostartCommand(place.exePath);
  if (place.entryPath.empty()) {
    state.error = "找不到用户配置目录";
    return state;
  }
  const FileRead file = readFile(place.entryPath);
  if (file.state == ReadState::missing) return state;
  if (!file.ok()) {
    state.error = shortErr(file.error);
    return state;
  }
  const EntryKeys keys = readEntryKeys(file.bytes);
  if (!keys.hasExec || keys.hidden) return state;
  state.enabled = true;
  state.command = keys.exec;
  state.mismatch = !state.expected.empty() && !equalFoldUnicode(trimSpace(keys.exec), trimSpace(state.expected));
  return state;
}

Status SetAutostart(bool enabled, const AutostartPlace& place) {
  if (place.entryPath.empty()) return Error{"找不到用户配置目录"};
  if (!enabled) {
    if (::unlink(place.entryPath.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return {};
    return Error{"remove " + place.entryPath + ": " + std::strerror(errno)};
  }
  const std::string command = expectedAutostartCommand(place.exePath);
  if (command.empty()) return Error{std::strerror(ENOENT)};
  const Status dir = makeDirs(dirName(place.entryPath), 0700);
  if (!dir.ok()) return dir;
  const std::string entry = std::string(kEntryGroup) +
                            "\nType=Application\nName=Velkin\nExec=" + escapeValue(command) + "\n";
  return writeFileAtomic(place.entryPath, entry, 0600);
}

}  // namespace velkin
