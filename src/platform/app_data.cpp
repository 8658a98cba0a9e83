/*
 * Works out the app-data path from environment variables and, only on request, creates the
 * folders. The functions that take a lookup or a path hold the logic, and the plain ones call them
 * with the process environment. Unset and empty variables count the same, because envValue turns
 * both into an empty string.
 */
#include "platform/app_data.h"

#include "common/files.h"
#include "common/text.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace velkin {

namespace {

std::string userHome(const EnvLookup& env) {
  std::string home = envValue(env, "HOME");
  if (!home.empty()) return home;
  struct passwd pw{};
  struct passwd* found = nullptr;
  char buf[4096];
  // A user without an entry gives return value 0 with found still null, so both are tested. pw_dir
  // points into buf and is copied into the returned string.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return "/";
}

}  // namespace

std::optional<std::string> processEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string envValue(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  return value ? *value : std::string();
}

std::string appDataDirFrom(const EnvLookup& env) {
  const std::string local = envValue(env, "LOCALAPPDATA");
  if (!local.empty()) return joinPath(local, "velkin");
  const std::string xdg = envValue(env, "XDG_DATA_HOME");
  if (startsWith(xdg, "/")) return joinPath(xdg, "velkin");
  return joinPath(userHome(env), ".local/share/velkin");
}

std::string appDataDir() { return appDataDirFrom(processEnv); }

Status ensureDirsIn(const std::string& appDir) {
  if (Status s = makeDirs(appDir, 0700); !s.ok()) return s;
  return makeDirs(joinPath(appDir, "webview"), 0700);
}

Status ensureDirs() { return ensureDirsIn(appDataDir()); }

}  // namespace velkin
