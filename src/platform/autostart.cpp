/*
 * Reads, writes and removes one autostart entry and compares its command with the one this
 * executable would register. An AutostartPlace, worked out from the environment, names the entry
 * and the executable, and reading and setting both start from it. The command is quoted for Exec
 * first and escaped for the file format second; reading undoes only the second step, so both sides
 * of the comparison are in Exec form.
 */
#include "platform/autostart.h"

#include "common/error_text.h"
#include "common/files.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "platform/desktop_entry.h"
#include "platform/own_executable.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velkin {

namespace {

constexpr const char* kEntryName = "velkin.desktop";

struct EntryKeys {
  bool hasExec = false;
  std::string exec;
  bool hidden = false;
};

// Exec and Hidden of the [Desktop Entry] group.
EntryKeys readEntryKeys(const std::string& text) {
  const DesktopEntryKeys keys = parseDesktopEntry(text);
  EntryKeys found;
  if (std::optional<std::string> exec = entryValue(keys, "Exec")) {
    found.hasExec = true;
    found.exec = std::move(*exec);
  }
  // Only the exact text "true" hides the entry; a missing key or "True" does not.
  found.hidden = entryValue(keys, "Hidden") == std::optional<std::string>("true");
  return found;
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

AutostartPlace autostartPlaceFrom(const EnvLookup& env, std::string exePath) {
  AutostartPlace place;
  std::string configDir;
  const std::string xdg = envValue(env, "XDG_CONFIG_HOME");
  const std::string home = envValue(env, "HOME");
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME. With neither absolute, entryPath
  // stays empty, which reading and setting both report as an error.
  if (xdg.starts_with('/')) {
    configDir = xdg;
  } else if (home.starts_with('/')) {
    configDir = joinPath(home, ".config");
  }
  if (!configDir.empty()) place.entryPath = joinPath(joinPath(configDir, "autostart"), kEntryName);
  place.exePath = std::move(exePath);
  return place;
}

AutostartPlace defaultAutostartPlace() { return autostartPlaceFrom(processEnv, ownExecutablePath()); }

std::string quoteExecArgument(std::string_view arg) {
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // So /opt/a%b becomes "/opt/a%%b".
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
  // No entry is the plain disabled state, with expected already filled in.
  if (file.state == ReadState::missing) return state;
  if (!file.ok()) {
    state.error = shortErr(file.error);
    return state;
  }
  const EntryKeys keys = readEntryKeys(file.bytes);
  // An entry that is hidden or has no Exec reports an empty command.
  if (!keys.hasExec || keys.hidden) return state;
  state.enabled = true;
  state.command = keys.exec;
  // An unknown executable path leaves expected empty and can't count as a mismatch.
  state.mismatch = !state.expected.empty() && !equalFoldUnicode(trimSpace(keys.exec), trimSpace(state.expected));
  return state;
}

Status SetAutostart(bool enabled, const AutostartPlace& place) {
  if (place.entryPath.empty()) return Error{"找不到用户配置目录"};
  if (!enabled) {
    // ENOTDIR means a parent of the path is not a folder, so no entry can exist there and
    // disabling has succeeded.
    if (::unlink(place.entryPath.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return {};
    return Error{"remove " + place.entryPath + ": " + std::strerror(errno)};
  }
  const std::string command = expectedAutostartCommand(place.exePath);
  if (command.empty()) return Error{std::strerror(ENOENT)};
  const Status dir = makeDirs(dirName(place.entryPath), 0700);
  if (!dir.ok()) return dir;
  // The whole file is replaced, so an earlier Hidden=true goes too and the entry counts as enabled
  // again.
  return writeFileAtomic(place.entryPath,
                         renderDesktopEntry({{"Type", "Application"}, {"Name", "Velkin"}, {"Exec", command}}), 0600);
}

}  // namespace velkin
