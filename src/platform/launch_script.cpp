/*
 * Builds the shell text that starts a program in its own session, and names the file that records
 * its process group. The text has two layers: an inner command for the new session's bash, quoted
 * as a whole into an outer script that prepares the folder and waits. Names are checked against
 * fixed character sets and values are quoted, so neither can add shell syntax.
 */
#include "platform/launch_script.h"

#include "common/files.h"
#include "common/text.h"
#include "platform/bash_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace velkin {

namespace {

bool isLetterOrUnderscore(char c) { return isAsciiAlpha(c) || c == '_'; }

// A folder only this user can enter and change.
bool isPrivateFolder(const std::string& path) {
  struct stat st{};
  // Mask 077 covers group and other permissions: mode 0700 passes, 0750 does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

std::string launchStateDirFor(const std::string& appDataDir, std::string_view runtimeDir) {
  const std::string runtime(runtimeDir);
  if (runtime.starts_with('/') && isPrivateFolder(runtime)) return joinPath(runtime, "velkin-supervisor");
  return joinPath(appDataDir, "supervisor");
}

std::string launchStateDir(const std::string& appDataDir) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return launchStateDirFor(appDataDir, runtime ? runtime : "");
}

std::string launchGroupFile(const std::string& stateDir, std::string_view name) {
  return joinPath(stateDir, std::string(name) + ".pgid");
}

bool isShellVariableName(std::string_view key) {
  if (key.empty() || !isLetterOrUnderscore(key[0])) return false;
  for (char c : key) {
    // Digits are allowed here since the first character was checked above: "A1" passes, "1A" does
    // not.
    if (!isLetterOrUnderscore(c) && !isAsciiDigit(c)) return false;
  }
  return true;
}

bool isLaunchName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!isAsciiLower(c) && !isAsciiDigit(c) && c != '-') return false;
  }
  return true;
}

Result<std::string> buildLaunchScript(const std::string& stateDir, std::string_view name, std::string_view workDir,
                                      const std::map<std::string, std::string>& env,
                                      const std::vector<std::string>& args) {
  if (!isLaunchName(name)) return Error{"启动名称无效（只允许 a-z、0-9 和 -）"};
  const std::string groupFile = shellQuote(launchGroupFile(stateDir, name));
  // setsid makes this bash the group leader, so $$ is also the group id, and the final exec keeps
  // it for the program. It must be written before exec replaces the shell.
  std::string inner = "echo $$ > " + groupFile + "; ";
  for (const auto& [key, value] : env) {
    if (!isShellVariableName(key)) return Error{"环境变量名无效：" + key};
    inner += "export " + key + "=" + shellQuote(value) + "; ";
  }
  // With "&&" a failed cd prevents the exec, so the program does not start in the wrong folder.
  if (!workDir.empty()) inner += "cd " + shellQuote(workDir) + " && ";
  inner += "exec";
  for (const auto& arg : args) inner.append(" ").append(shellQuote(arg));

  // The old group file goes before the launch, so a reader cannot take an earlier run's id for the
  // new one. The closing wait keeps the script alive until the background job ends.
  return "mkdir -p -m 700 " + shellQuote(stateDir) + "\n" +
         "rm -f " + groupFile + "\n" +
         "setsid bash -c " + shellQuote(inner) + " &\n" +
         "wait\n";
}

}  // namespace velkin
