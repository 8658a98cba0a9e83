// The suitcase: the portable zip of the companion (the day service's migration bundle, the
// desktop's view of the identity, and SOUL.md without credentials), its name rules in the
// backups folder, the persona sanitiser, and the reader and writer of its bytes.
//
// Everything here is pure except resolveSafeSuitcaseFile (which looks at the file system) and
// writeSuitcaseFile (which writes one file whole). An archive is held in memory both ways; the
// reader is bounded before it reads: 16 MiB of input, 32 entries (counted before any entry is
// opened), 16 MiB declared per entry and 32 MiB decompressed in all, each entry read through what
// is left of that allowance plus one byte, whatever size it declares. Entry names are unique: two
// entries of one name, or two that would fill the same member (bundle.json, manifest.json or
// SOUL.md, matched by the last path element in any case), refuse the archive. Reader failures are the
// Chinese messages shown to the user; the reader never returns part of a result.
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "common/result.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::size_t kSuitcaseMaxInputBytes = 16 * 1024 * 1024;
inline constexpr std::uint64_t kSuitcaseMaxEntryBytes = 16 * 1024 * 1024;
inline constexpr std::uint64_t kSuitcaseMaxTotalBytes = 32 * 1024 * 1024;
inline constexpr std::int64_t kSuitcaseMaxEntries = 32;

// Letters, digits, ".", "_" and "-" only, at most 180 bytes (trimmed), not starting with ".",
// without "..", and ending in .velkin-suitcase.zip, .velkin-suitcase.json, .zip or .json.
bool isSafeSuitcaseFileName(std::string_view name);

// The codes resolveSafeSuitcaseFile refuses with.
inline constexpr char kSuitcaseInvalidName[] = "INVALID_FILE_NAME";
inline constexpr char kSuitcaseTraversal[] = "PATH_TRAVERSAL_BLOCKED";
inline constexpr char kSuitcaseNotRegular[] = "SYMLINK_OR_NON_REGULAR_BLOCKED";
inline constexpr char kSuitcaseLinkEscape[] = "SYMLINK_ESCAPE_BLOCKED";

struct ResolvedSuitcaseFile {
  std::string path;  // every link resolved (only when error is empty)
  struct stat info {};  // lstat of the file
  std::string error;    // one of the codes above, or the file system's own text
  bool missing = false;  // the file is not there (error holds the file system's text)
  bool ok() const { return error.empty(); }
};

// A suitcase kept in the folder, checked without following links: the name, that the joined path
// stays in the folder, a regular file that is no link, and its real folder the folder's.
ResolvedSuitcaseFile resolveSafeSuitcaseFile(const std::string& folder, std::string_view name);

// The persona text as it may leave the machine: line ends made LF, lines assigning a value to a
// name holding API_KEY, SECRET, TOKEN, PASSWORD or CAPABILITY emptied (with the blank lines
// before them), key-shaped words and bearer credentials replaced by "[REDACTED]", trimmed, and
// one final LF.
std::string sanitizeSOULForSuitcase(std::string_view soul);

struct SuitcaseContents {
  Json bundle = Json::object();   // may be empty (the route refuses that)
  std::optional<Json> manifest;   // an object when present
  std::string soul;               // SOUL.md as found, possibly empty
};

// A zip (bytes starting "PK\3\4") or a JSON object; see the header's limits.
Result<SuitcaseContents> extractSuitcaseArchiveBytes(std::string_view bytes);

// The four members, in their order in the archive.
struct SuitcaseMembers {
  std::string manifestJson;
  std::string bundleJson;
  std::string soul;
  std::string readme;
};

// The zip's bytes: manifest.json, bundle.json, SOUL.md, README.txt, each deflated and stamped
// with the export time. Errors: "写入 <member> 失败", "生成 ZIP 归档失败".
Result<std::string> buildSuitcaseArchiveBytes(const SuitcaseMembers& members, SystemTime exportedAt);

// Writes the archive whole (owner-only) or not at all: a failed write leaves no file, a failed
// rename removes the temporary one. Errors: "保存搬家包失败：…" or "落盘搬家包失败：…".
Status writeSuitcaseFile(const std::string& path, std::string_view archive);

}  // namespace velkin
