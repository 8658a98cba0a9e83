/*
 * Loads, repairs and saves the settings record and holds the running desktop's copy of it. Loading
 * yields two records, the one that belongs in the file and the one in effect after environment
 * overrides. FileConfigStore keeps both, so that a save can tell an override from a real change.
 * Readers take copies under mu_, while saves are serialised by saveMu_ and then by the file's
 * lock.
 */
#include "app/config_store.h"

#include "common/files.h"
#include "common/log.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "platform/wsl_env.h"
#include "platform/wsl_host.h"

#include <cstdio>

namespace velkin {

namespace {

const Config kDefaults{};
constexpr std::string_view kDefaultManifest = "/root/velkin-v051/MANIFEST.json";
constexpr std::string_view kDefaultTavikConfig = "/root/.velkin-rc1/tavik/config.json";
constexpr std::string_view kRc1RootSuffix = "/velkin-rc1";
constexpr std::string_view kV051RootSuffix = "/velkin-v051";

bool existsInDistro(WslHost& host, const std::string& distro, std::string_view posixPath) {
  return host.shareExists(host.sharePath(distro, posixPath));
}

// Either file is enough. Both paths lie under /root, so an install in another user's home is not
// found here.
bool defaultInstallPresent(WslHost& host, const std::string& distro) {
  return existsInDistro(host, distro, kDefaultManifest) || existsInDistro(host, distro, kDefaultTavikConfig);
}

void applyDefaultPaths(Config& cfg, const DefaultPaths& paths) {
  cfg.root = paths.root;
  cfg.profile = paths.profile;
  cfg.dayRoot = paths.dayRoot;
}

// A file that exists but cannot be read or decoded is kept beside the new one; false when it could
// not be moved, so that nothing is written over it.
bool setAside(const std::string& path, const std::string& why) {
  // config.json becomes config.json.broken. The rename replaces an earlier file of that name, so
  // only the latest broken one is kept.
  const std::string target = path + ".broken";
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    logf("config: {} 无法读取（{}），且无法另存，本次使用默认设置且不覆盖它", baseName(path), why);
    return false;
  }
  logf("config: {} 无法读取（{}），已另存为 {}", baseName(path), why, baseName(target));
  return true;
}

// The first start, or a start after a broken file: pick the installed distribution and the paths
// where its backend is.
void discoverDefaults(WslHost& host, Config& cfg) {
  // A working distribution is kept; otherwise a non-empty suggestion replaces it. The paths change
  // only when the default install is absent and a home was found, so with no home the built-in
  // paths stay.
  const WSLEnv env = detectWSLEnv(host, cfg.distro);
  if (!env.currentOK && !env.suggested.empty()) cfg.distro = env.suggested;
  if (defaultInstallPresent(host, cfg.distro)) return;
  const std::string home = detectWSLHome(host, cfg.distro);
  if (!home.empty()) applyDefaultPaths(cfg, resolveDefaultPathsForHome(home));
}

// Repairs of empty or impossible values; true when anything changed.
bool repairFields(Config& cfg) {
  bool changed = false;
  if (cfg.dayRoot.empty()) {
    // A profile of /root/.velkin-rc1 gives /root/.velkin-day.
    cfg.dayRoot = posixParent(cfg.profile) + "/.velkin-day";
    changed = true;
  }
  if (cfg.dayPort < 1) {
    cfg.dayPort = kDefaults.dayPort;
    changed = true;
  }
  if (cfg.editorPort < 1) {
    cfg.editorPort = kDefaults.editorPort;
    changed = true;
  }
  return changed;
}

// An old rc1 root with a v051 install beside it moves to the v051 one.
bool moveToSiblingInstall(WslHost& host, Config& cfg) {
  if (!endsWith(cfg.root, kRc1RootSuffix)) return false;
  // Cuts the 11 characters of "/velkin-rc1" and appends the new ending: /opt/velkin-rc1 becomes
  // /opt/velkin-v051. The root changes only if a manifest exists there.
  const std::string candidate =
      cfg.root.substr(0, cfg.root.size() - kRc1RootSuffix.size()) + std::string(kV051RootSuffix);
  if (!existsInDistro(host, cfg.distro, candidate + "/MANIFEST.json")) return false;
  cfg.root = candidate;
  return true;
}

}  // namespace

std::string configFilePath(const std::string& appDir) { return joinPath(appDir, "config.json"); }

// ---- loading and saving ----

bool rehomeDefaultPaths(WslHost& host, Config& cfg) {
  // A root or profile that differs from the built-in one counts as chosen, and nothing is moved.
  if (cfg.root != kDefaults.root || cfg.profile != kDefaults.profile) return false;
  if (defaultInstallPresent(host, cfg.distro)) return false;
  const std::string home = detectWSLHome(host, cfg.distro);
  if (home.empty() || home == "/root") return false;
  applyDefaultPaths(cfg, resolveDefaultPathsForHome(home));
  return true;
}

Config loadConfigFrom(WslHost& host, const std::string& appDir, const EnvLookup& env) {
  return loadConfigRecords(host, appDir, env).effective;
}

// A decoded file clears fresh. A missing or broken one leaves it set, so the defaults are
// discovered and written out. mayWrite turns false only when a broken file could not be moved
// aside.
LoadedConfig loadConfigRecords(WslHost& host, const std::string& appDir, const EnvLookup& env) {
  const std::string path = configFilePath(appDir);
  Config cfg;
  bool fresh = true;
  bool changed = false;
  bool mayWrite = true;

  const FileRead file = readFile(path);
  if (file.ok()) {
    // Decoding fills a separate record, so a failure halfway leaves cfg at its defaults.
    Config decoded;
    bool closeSeen = false;
    bool autoSeen = false;
    RecordFields fields;
    bindFields(fields, decoded);
    // The flags tell an absent key from an explicit false: an absent one becomes true and causes a
    // save, a stored false is kept.
    fields.seen("close_to_tray", closeSeen).seen("auto_start_gateway", autoSeen);
    if (const Status decodedOK = decodeRecord(withoutBOM(file.bytes), fields); !decodedOK.ok()) {
      mayWrite = setAside(path, decodedOK.error());
    } else {
      cfg = decoded;
      fresh = false;
      changed = !closeSeen || !autoSeen;
      if (!closeSeen) cfg.closeToTray = true;
      if (!autoSeen) cfg.autoStartGateway = true;
    }
  } else if (file.state == ReadState::failed) {
    mayWrite = setAside(path, file.error);
  }

  if (fresh) {
    discoverDefaults(host, cfg);
  } else {
    // The call stands left of || so that it runs even when changed is already true; the other way
    // round, the repair would be skipped. The next two lines do the same.
    changed = rehomeDefaultPaths(host, cfg) || changed;
  }
  changed = repairFields(cfg) || changed;
  changed = moveToSiblingInstall(host, cfg) || changed;

  if ((changed || fresh) && mayWrite && makeDirs(appDir, 0700).ok()) {
    // Loading never fails: a repair that cannot be saved is made again at the next start.
    (void)saveConfigIn(appDir, cfg);
  }
  // Overrides are applied after the save, so they reach only the effective record.
  return LoadedConfig{.file = cfg, .effective = envOverride(cfg, env)};
}

Config loadConfig(WslHost& host) { return loadConfigFrom(host, appDataDir(), processEnv); }

LoadedConfig loadConfigRecords(WslHost& host) { return loadConfigRecords(host, appDataDir(), processEnv); }

Status saveConfigIn(const std::string& appDir, const Config& cfg) {
  const std::string path = configFilePath(appDir);
  // Held until the function returns, so it covers the whole write.
  auto lock = lockFile(path);
  return writeFileAtomic(path, dumpJson(configJson(cfg), 2), 0600);
}

Status saveConfig(const Config& cfg) { return saveConfigIn(appDataDir(), cfg); }

Config envOverride(Config cfg, const EnvLookup& env) {
  auto apply = [&](std::string_view name, std::string& field) {
    const std::string value = trimmed(envValue(env, name));
    if (!value.empty()) field = value;
  };
  apply("VELKIN_DISTRO", cfg.distro);
  apply("VELKIN_ROOT", cfg.root);
  apply("VELKIN_PROFILE", cfg.profile);
  return cfg;
}

// ---- the running desktop's settings ----

FileConfigStore::FileConfigStore(std::string appDir, const Config& initial)
    : FileConfigStore(std::move(appDir), LoadedConfig{.file = initial, .effective = initial}) {}

FileConfigStore::FileConfigStore(std::string appDir, const LoadedConfig& loaded)
    : appDir_(std::move(appDir)),
      overrides_(loaded.effective),
      file_(loaded.file),
      cfg_(std::make_shared<const Config>(loaded.effective)) {}

Config FileConfigStore::fileFormOf(const Config& cfg) const {
  Config form = cfg;
  // A field that an environment override set, and that still holds the override's value, keeps
  // the file's own value: overrides are never written back.
  auto keep = [&](std::string Config::*field) {
    // With "Ubuntu" in the file and "Debian" from the environment, saving "Debian" writes
    // "Ubuntu", while saving "Fedora" writes "Fedora".
    if (file_.*field != overrides_.*field && cfg.*field == overrides_.*field) form.*field = file_.*field;
  };
  keep(&Config::distro);
  keep(&Config::root);
  keep(&Config::profile);
  return form;
}

// Returns a copy, so a caller's record stays the same when another thread replaces the settings.
Config FileConfigStore::current() const {
  std::lock_guard lock(mu_);
  return *cfg_;
}

void FileConfigStore::replace(const Config& cfg) {
  // Built before the lock is taken, so readers do not wait for the copying of the strings.
  auto next = std::make_shared<const Config>(cfg);
  std::lock_guard lock(mu_);
  cfg_ = std::move(next);
}

Status FileConfigStore::save(const Config& cfg) {
  // Covers the comparison with file_, the write and the update of file_, so two saves cannot work
  // from the same old file record.
  std::lock_guard saving(saveMu_);
  const Config form = fileFormOf(cfg);
  // On failure neither file_ nor the running settings change.
  if (Status s = saveConfigIn(appDir_, form); !s.ok()) return s;
  file_ = form;
  replace(cfg);
  return {};
}

}  // namespace velkin
