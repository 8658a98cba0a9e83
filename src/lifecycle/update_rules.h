// The self-updater's pure rules: where a manifest may come from, what it holds, how versions
// compare, how far a download has come, and the script that applies a downloaded installer.
// Nothing here touches a file or the network (update_fetch.h and updater.h do).
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class RecordFields;

// The update manifest (latest.json, or what VELKIN_UPDATE_MANIFEST names).
struct UpdateManifest {
  std::string version;
  std::string url;     // https://, loopback http://, file:// or a plain path
  std::string sha256;  // 64 hex digits, either case, blanks around allowed
  std::string notes;
  bool mandatory = false;
  std::int64_t size = 0;  // the installer's size in bytes; 0 or less: not declared
};

void bindFields(RecordFields& fields, UpdateManifest& manifest);

inline constexpr std::size_t kManifestByteCap = 1048576;
inline constexpr char kManifestNotJSON[] = "manifest 不是合法 JSON";

// The manifest from its bytes: a leading UTF-8 byte-order mark is dropped; anything but one JSON
// object whose members have their types is kManifestNotJSON.
Result<UpdateManifest> decodeManifest(std::string_view bytes);

// An address that may be fetched: "https://...", or a plain "http://" address longer than 16
// characters whose host part (up to the first "/", "?" or "#") is exactly "127.0.0.1" or
// "localhost", optionally with a port: the host is read as the transfer reads it, so user
// information ("http://127.0.0.1:1@other/") or any other host is refused.
bool isAllowedRemoteUpdateURL(std::string_view address);

// Exactly 64 characters, each 0-9, a-f or A-F.
bool isValidSHA256Hex(std::string_view text);

// The file a non-HTTP location names. "file:///" and then "file://" are dropped. A path with a
// Windows volume ("C:/a", "file:///C:/a") keeps the Windows form with "\" separators; any other
// stays as it is, so "file:///a/b" names "/a/b" here.
std::string cleanWinPath(std::string_view location);

// Trimmed, one leading "v" then one "V" dropped, cut before the first "-", "+" or blank, split at
// "."; each part is the number of its leading decimal digits (0 without any).
std::vector<std::int64_t> splitVersion(std::string_view text);
// -1, 0 or 1; a missing part counts as 0.
int versionCompare(std::string_view a, std::string_view b);

// The progress shown while a download runs: min(done * 100 / expected, 99) for a known, positive
// length; 0 without one. 100 is only for a download whose checksum matched.
int downloadProgress(std::int64_t done, std::int64_t expected);

// How many bytes a download may bring: the declared size when one is given (above 0), never
// more than the ceiling; and the error a download that goes past it ends with.
struct DownloadAllowance {
  std::int64_t bytes = 0;
  std::string exceeded;
};
inline constexpr std::int64_t kDownloadCeilingBytes = 512LL * 1024 * 1024;
DownloadAllowance downloadAllowance(std::int64_t declaredSize, std::int64_t ceiling = kDownloadCeilingBytes);

// "校验失败：期望 <12 of the expected>…，实际 <12 of the actual>…".
std::string checksumMismatchText(std::string_view expected, std::string_view actualHex);

// What the apply script runs with.
struct ApplyScriptInputs {
  std::string installer;  // the downloaded, checked installer
  std::string logPath;    // <app-data>/update-install.log
  std::string program;    // the program to start again
  std::string script;     // where the script itself lies (it removes itself)
  std::string lockFile;   // the app-data folder's instance lock, held by the running desktop
};
// The apply script for sh: two comment lines; a wait until the desktop that started it has let
// go of its app-data folder (its instance lock, at most 120 s; without the flock tool a 3 s
// pause), so the restarted program never meets the old one; the installer with its silent-setup
// arguments, output appended to the log; the program started detached; the script removed.
// Every path is one single-quoted word.
std::string applyUpdateScript(const ApplyScriptInputs& in);

}  // namespace velkin
