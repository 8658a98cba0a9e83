// The desktop settings record (config.json in the app-data folder) and the paths it gives.
//
// config.json is one JSON object with the nine keys in the order of the fields below, two-space
// indentation, no trailing newline, mode 0600. It is written whole or not at all (a unique
// temporary file renamed over it), and saves of one file are serialised.
#pragma once

#include "common/json.h"
#include "common/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

class RecordFields;
class WslHost;

struct Config {
  std::string distro = "Ubuntu";             // distribution that hosts the backend
  std::string root = "/root/velkin-v051";    // backend install root (POSIX, inside the distribution)
  std::string profile = "/root/.velkin-rc1"; // backend profile
  int port = 8642;                           // gateway run API
  std::string dayRoot = "/root/.velkin-day"; // day service root
  int dayPort = 3831;                        // day service phone API
  int editorPort = 8766;                     // world editor
  bool closeToTray = true;
  bool autoStartGateway = true;

  bool operator==(const Config&) const = default;

  // The profile as the desktop reaches it through the file share (on this machine the profile
  // path itself when the distribution is this machine's; a path carrying a Windows volume as it
  // is, cleaned).
  std::string uncProfile() const;
  // The same through a given host's share.
  std::string uncProfile(const WslHost& host) const;
};

// The nine JSON keys, in the file's order (record_decode.h).
void bindFields(RecordFields& fields, Config& cfg);
// The file's form of the record, keys in their fixed order.
OrderedJson configJson(const Config& cfg);

// The process environment, and a lookup that tests replace.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> processEnv(std::string_view name);

// $LOCALAPPDATA/velkin when LOCALAPPDATA is set, else $XDG_DATA_HOME/velkin (an absolute
// XDG_DATA_HOME), else ~/.local/share/velkin. Creates nothing.
std::string appDataDir();
std::string appDataDirFrom(const EnvLookup& env);
// <dir>/config.json
std::string configFilePath(const std::string& appDir);

// Creates the app-data folder and its "webview" subfolder (with parents, 0700).
Status ensureDirs();
Status ensureDirsIn(const std::string& appDir);

// Loads the settings; never fails. Missing or broken files give the defaults adjusted to the
// installed distributions; repairs are saved back; the environment overrides (VELKIN_DISTRO,
// VELKIN_ROOT, VELKIN_PROFILE) apply to the result and are never saved.
Config loadConfig(WslHost& host);
Config loadConfigFrom(WslHost& host, const std::string& appDir, const EnvLookup& env);

// Writes config.json in the app-data folder (which must exist).
Status saveConfig(const Config& cfg);
Status saveConfigIn(const std::string& appDir, const Config& cfg);

// The non-blank, trimmed VELKIN_DISTRO, VELKIN_ROOT and VELKIN_PROFILE replace those fields.
Config envOverride(Config cfg, const EnvLookup& env = processEnv);

// Moves the built-in default root, profile and day root under the distribution's home when the
// default install is not there and the home is not /root. True when it moved them.
bool rehomeDefaultPaths(WslHost& host, Config& cfg);

}  // namespace velkin
