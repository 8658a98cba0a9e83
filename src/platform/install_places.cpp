/*
 * Derives the install locations from an environment record, falling back on the home folder. The
 * data folder is settled first and feeds the install, menu and uninstall places; the desktop
 * folder has its own chain, which may read user-dirs.dirs from the config folder. An empty string
 * means "unknown" at each stage, and callers test for it before joining a path onto it.
 */
#include "platform/install_places.h"

#include "common/files.h"
#include "common/text.h"
#include "platform/autostart.h"

namespace velkin {

namespace {

constexpr const char* kProgramFolder = "Programs/velkin";

// Relative values are treated like unset ones, so the fallbacks apply and no place depends on the
// current folder.
std::string absoluteOrEmpty(std::string value) { return value.starts_with('/') ? value : std::string(); }

std::string dataHome(const EnvLookup& env, const std::string& home) {
  if (std::string xdg = absoluteOrEmpty(envValue(env, "XDG_DATA_HOME")); !xdg.empty()) return xdg;
  return home.empty() ? std::string() : joinPath(home, ".local/share");
}

std::string configHome(const EnvLookup& env, const std::string& home) {
  if (std::string xdg = absoluteOrEmpty(envValue(env, "XDG_CONFIG_HOME")); !xdg.empty()) return xdg;
  return home.empty() ? std::string() : joinPath(home, ".config");
}

std::string desktopDir(const EnvLookup& env, const std::string& home) {
  if (std::string dir = absoluteOrEmpty(envValue(env, "XDG_DESKTOP_DIR")); !dir.empty()) return dir;
  if (const std::string config = configHome(env, home); !config.empty()) {
    const FileRead dirs = readFile(joinPath(config, "user-dirs.dirs"));
    if (dirs.ok()) {
      if (std::string dir = desktopDirFromUserDirs(dirs.bytes, home); !dir.empty()) return dir;
    }
  }
  return home.empty() ? std::string() : joinPath(home, "Desktop");
}

}  // namespace

std::string desktopDirFromUserDirs(std::string_view text, std::string_view home) {
  std::string found;
  std::size_t start = 0;
  // A last line without a line feed ends at text.size(), which puts start one past the end and
  // stops the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimSpace(text.substr(start, end - start));
    start = end + 1;
    constexpr std::string_view key = "XDG_DESKTOP_DIR=";
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    std::string value(line);
    if (value.starts_with("$HOME")) {
      // Without a home the line is ignored and an earlier usable value stays.
      if (home.empty()) continue;
      // Five is the length of "$HOME": with home /home/u, "$HOME/Desk" becomes "/home/u/Desk".
      value = std::string(home) + value.substr(5);
    }
    // The last assignment wins, as in a shell; a relative one resets the result to empty, even
    // after a good line.
    found = absoluteOrEmpty(std::move(value));
  }
  return found;
}

InstallPlaces installPlacesFrom(const EnvLookup& env) {
  const std::string home = absoluteOrEmpty(envValue(env, "HOME"));
  const std::string data = dataHome(env, home);
  InstallPlaces places;
  if (std::string local = absoluteOrEmpty(envValue(env, "LOCALAPPDATA")); !local.empty()) {
    places.defaultDir = joinPath(local, kProgramFolder);
  } else if (!data.empty()) {
    places.defaultDir = joinPath(data, kProgramFolder);
  }
  if (!data.empty()) {
    places.menuDir = joinPath(data, "applications/velkin");
    places.uninstallEntry = joinPath(data, "applications/velkin-uninstall-entry.desktop");
  }
  if (const std::string desktop = desktopDir(env, home); !desktop.empty()) {
    places.desktopShortcut = joinPath(desktop, "velkin.desktop");
  }
  places.autostartEntry = autostartPlaceFrom(env, "").entryPath;
  return places;
}

}  // namespace velkin
