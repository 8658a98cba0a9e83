// The self-updater's stages: reading the manifest, the check, the download and the install.
// The routes (update_routes.h) run them on Lifecycle's tasks and keep their outcome in its
// UpdateState; each stage here reports its failure as a value.
#pragma once

#include "common/result.h"
#include "lifecycle/update_rules.h"
#include "lifecycle/update_state.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace velkin {

inline constexpr std::chrono::seconds kManifestFetchLimit{20};
inline constexpr std::chrono::seconds kDownloadLimit{1800};
inline constexpr std::size_t kDownloadChunkBytes = 262144;
inline constexpr char kManifestFileName[] = "latest.json";
inline constexpr char kUpdateDownloadPrefix[] = "velkin-update-";

// Where the manifest is: the trimmed override (VELKIN_UPDATE_MANIFEST, read at start) when not
// empty; else the first existing of <folder of the program>/latest.json (when its path is known)
// and <app-data>/latest.json; else "".
std::string manifestURL(const std::string& override, const std::string& executablePath, const std::string& appDataDir);

// The manifest's bytes: an allowed address fetched (20 s, at most 1 MiB); any other http(s)
// address refused; anything else a file read through cleanWinPath. A leading byte-order mark is
// dropped by decodeManifest, not here.
Result<std::string> fetchManifest(const std::string& location);

// The check against the current version, from the given manifest location ("": unchecked).
UpdateStatus CheckUpdate(const std::string& currentVersion, const std::string& source);

// Where downloads go: <app-data>/updates.
std::string updateDownloadFolder(const std::string& appDataDir);

// Removes every download (velkin-update-*) in the folder except `keep` ("" keeps none).
void removeUpdateDownloads(const std::string& folder, const std::string& keep = "");

// Where a download goes and how it reports.
struct DownloadTarget {
  std::string folder;  // updateDownloadFolder, made 0700; older downloads there are deleted first
  std::int64_t nanos;  // names the file velkin-update-<nanos>
  // The most a download may bring when the manifest declares no smaller size.
  std::int64_t ceiling = kDownloadCeilingBytes;
  // Each piece's running total and the expected size (-1 when unknown); false ends the download.
  std::function<bool(std::int64_t done, std::int64_t expected)> progress;
  // Asked while the transfer waits for bytes as well; false ends the download.
  std::function<bool()> keepGoing;
};

// Fetches the manifest's installer into the target folder (mode 0700), hashing it as it streams,
// and stops as soon as it would go past the declared size (or the ceiling). The path when its
// SHA-256 matches; otherwise the error, and no file is left behind.
Result<std::string> DownloadUpdate(const DownloadTarget& target, const UpdateStatus& manifest);

// What an install needs of the running program.
struct InstallPlan {
  std::string appDataDir;  // apply-update.sh and update-install.log go here
  std::string program;     // started again after the installer
};
// Writes the apply script (0600) and starts it with sh, detached. The error when the installer
// is gone, the script cannot be written or sh cannot start.
Status InstallUpdate(const std::string& installer, const InstallPlan& plan);

}  // namespace velkin
