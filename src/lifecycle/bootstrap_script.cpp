/*
 * Finds or writes the copy of the install script that a step can run. bootstrapScript walks the
 * candidates in order and falls back to the embedded text, which it writes to the last candidate's
 * path, so a later call can find that copy.
 */
#include "lifecycle/bootstrap_script.h"

#include "common/files.h"
#include "server/embedded_assets.h"

#include <sys/stat.h>

namespace velkin {

namespace {

constexpr const char* kScriptName = "bootstrap.sh";

// lstat makes a link whose target is missing count as existing, so such a link is returned and not
// replaced.
bool entryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string_view embeddedBootstrapScript() {
  static const std::string_view text = findEmbeddedAsset("lifecycle", kScriptName).value_or("");
  return text;
}

std::vector<std::string> bootstrapScriptCandidates(const std::string& executablePath, const std::string& appDataDir) {
  std::vector<std::string> candidates;
  if (!executablePath.empty()) {
    const std::string folder = dirName(executablePath);
    candidates.push_back(joinPath(joinPath(folder, "dist"), kScriptName));
    candidates.push_back(joinPath(folder, kScriptName));
  }
  candidates.push_back(joinPath(appDataDir, kScriptName));
  return candidates;
}

Result<std::string> bootstrapScript(const std::string& executablePath, const std::string& appDataDir) {
  for (const std::string& candidate : bootstrapScriptCandidates(executablePath, appDataDir)) {
    if (entryExists(candidate)) return candidate;
  }
  const std::string_view text = embeddedBootstrapScript();
  // An absent or empty asset ends here, so no empty script is written that later calls would
  // accept.
  if (text.empty()) return Error{"the program carries no bootstrap.sh"};
  const std::string path = joinPath(appDataDir, kScriptName);
  if (Status st = writeFileAtomic(path, text, 0700); !st.ok()) return Error{st.error()};
  return path;
}

}  // namespace velkin
