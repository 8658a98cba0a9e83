// The settings store over config.json in the app-data folder: loading (with repair and
// discovery of the installed distribution), saving, and the running desktop's current record.
//
// config.json is one JSON object with the nine keys in the order of Config's fields, two-space
// indentation, no trailing newline, mode 0600. It is written whole or not at all (a unique
// temporary file renamed over it), and saves of one file are serialised.
#pragma once

#include "common/config_store.h"
#include "common/result.h"
#include "platform/app_data.h"

#include <memory>
#include <mutex>
#include <string>

namespace velkin {

class WslHost;

// <dir>/config.json
std::string configFilePath(const std::string& appDir);

// Loads the settings; never fails. Missing or broken files give the defaults adjusted to the
// installed distributions; repairs are saved back; the environment overrides (VELKIN_DISTRO,
// VELKIN_ROOT, VELKIN_PROFILE) apply to the result and are never saved.
Config loadConfig(WslHost& host);
Config loadConfigFrom(WslHost& host, const std::string& appDir, const EnvLookup& env);

// The settings as the file holds them (after repair) and as the desktop runs with them (the
// environment overrides applied).
struct LoadedConfig {
  Config file;
  Config effective;
};
LoadedConfig loadConfigRecords(WslHost& host);
LoadedConfig loadConfigRecords(WslHost& host, const std::string& appDir, const EnvLookup& env);

// Writes config.json in the app-data folder (which must exist).
Status saveConfig(const Config& cfg);
Status saveConfigIn(const std::string& appDir, const Config& cfg);

// The non-blank, trimmed VELKIN_DISTRO, VELKIN_ROOT and VELKIN_PROFILE replace those fields.
Config envOverride(Config cfg, const EnvLookup& env = processEnv);

// Moves the built-in default root, profile and day root under the distribution's home when the
// default install is not there and the home is not /root. True when it moved them.
bool rehomeDefaultPaths(WslHost& host, Config& cfg);

// The running desktop's settings, saved to config.json in one app-data folder. It keeps the
// file's own record beside the effective one: a save writes the file's value for a field that
// still holds its active environment override, so an override never reaches the file.
class FileConfigStore final : public ConfigStore {
 public:
  FileConfigStore(std::string appDir, const Config& initial);  // no overrides
  FileConfigStore(std::string appDir, const LoadedConfig& loaded);

  Config current() const override;
  void replace(const Config& cfg) override;
  Status save(const Config& cfg) override;

 private:
  Config fileFormOf(const Config& cfg) const;

  std::string appDir_;
  const Config overrides_;  // the effective record at load: the overrides' values
  std::mutex saveMu_;       // held for a whole save; guards file_
  Config file_;             // what config.json holds
  mutable std::mutex mu_;  // guards cfg_ (the pointer; the record it points to never changes)
  std::shared_ptr<const Config> cfg_;
};

}  // namespace velkin
