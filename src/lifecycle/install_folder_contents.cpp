/*
 * Decides whether an install would land among the user's own files. A folder passes by being
 * absent, by being the recorded install, or by a listing in which each entry has both a known name
 * and the expected kind. A listing that fails midway counts as foreign, so an unreadable folder is
 * refused.
 */
#include "lifecycle/install_folder_contents.h"

#include "lifecycle/native_setup.h"

#include <algorithm>
#include <filesystem>

namespace velkin {

namespace {

namespace fs = std::filesystem;

// symlink_status does not follow links, so a link named icon.ico is no regular file here and makes
// the folder foreign.
bool isRegularFile(const fs::directory_entry& entry) {
  std::error_code ec;
  return fs::is_regular_file(entry.symlink_status(ec)) && !ec;
}

bool isProgramFile(std::string_view name) {
  const std::string program(kInstalledProgramName);
  return name == program || name == program + ".old" || name == program + ".tmp" || name == "icon.ico" ||
         std::find(kOldSetupFiles.begin(), kOldSetupFiles.end(), name) != kOldSetupFiles.end();
}

// dist/ as an install writes it: bootstrap.sh and nothing else.
bool isProgramScriptFolder(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!fs::is_directory(entry.symlink_status(ec)) || ec) return false;
  for (fs::directory_iterator it(entry.path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != "bootstrap.sh" || !isRegularFile(*it)) return false;
  }
  return !ec;
}

// Every entry of the folder is one an install writes (an empty folder included).
bool holdsOnlyProgramFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool ours = name == "dist" ? isProgramScriptFolder(*it) : isProgramFile(name) && isRegularFile(*it);
    if (!ours) return false;
  }
  return !ec;
}

}  // namespace

std::optional<std::string> foreignInstallFolderRefusal(const std::string& folder, const std::string& recordedLocation) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;  // absent, or no folder (the install then fails)
  // equivalent resolves links on both sides. An error, for example a recorded folder that no
  // longer exists, falls through to the listing.
  if (!recordedLocation.empty() && fs::equivalent(folder, recordedLocation, ec) && !ec) return std::nullopt;
  if (holdsOnlyProgramFiles(folder)) return std::nullopt;
  return std::string(kInstallFolderNotOurs);
}

}  // namespace velkin
