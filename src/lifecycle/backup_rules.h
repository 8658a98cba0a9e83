// The pure rules of backups: archive names, the tar commands, and the safety pre-check of an
// archive's member listings before a restore. backup_routes.cpp runs them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// Left out of every backup, at any depth.
inline constexpr std::string_view kBackupExcludes =
    "--exclude='.env' --exclude='*.env' --exclude='config.yaml' --exclude='*secret*' --exclude='*capability*' "
    "--exclude='__pycache__' --exclude='*.lock' --exclude='*.sock'";
inline constexpr std::string_view kBackupSuffix = ".tar.gz";

// The WSL form of a Windows path: C:\Users\a\x.tar.gz -> /mnt/c/Users/a/x.tar.gz; a relative
// path, a UNC path or a bare drive ("C:") gives "". An absolute POSIX path is already one and
// passes through unchanged (as wslPath does), so backups work on this machine.
std::string winPathToWSL(std::string_view windowsPath);

// "" when the member name is safe; else the reason, ending in the member exactly as listed:
// "包含绝对路径成员 /x", "包含 Windows 盘符路径成员 C:/x", "包含目录穿越成员 a/../b" ("\" counts
// as "/").
std::string unsafeTarMemberName(std::string_view member);

// Whether a member (a leading "./" aside) is the root or lies below it ("below" is the root
// followed by "/"). The root is an absolute path, compared without its leading "/"; an empty,
// relative or "/" root admits nothing.
bool memberWithinRoot(std::string_view member, std::string_view root);

// The lines of a listing: each with a trailing carriage return stripped, blank ones skipped.
std::vector<std::string_view> tarListingLines(std::string_view listing);

// What the verbose listing (tar -tvzf) shows that refuses a restore: the reason and, for the
// log, what the line names (a link's target).
struct ListingRefusal {
  std::string reason;
  std::string logged;
};
// Symbolic links are looked for first (over every line), then hard links, then members that are
// neither file nor folder (devices, fifos, sockets) or carry a set-id bit.
std::optional<ListingRefusal> verboseListingRefusal(std::string_view listing);
// The name listing (tar -tzf): the first unsafe name, else the first member outside both roots.
std::optional<ListingRefusal> memberListingRefusal(std::string_view listing, std::string_view profile,
                                                   std::string_view dayRoot);

// What a restore may write in all: the members' sizes as the verbose listing gives them, added
// up, must stay within this ceiling and within the free space where they go.
inline constexpr std::uint64_t kRestoreCeilingBytes = 4ULL * 1024 * 1024 * 1024;

// The sizes of the verbose listing's members added up (the third field of each line); nothing
// when a line has no size to read.
std::optional<std::uint64_t> listedMemberBytes(std::string_view verboseListing);
// The refusal of a restore whose members add up to `total` bytes: past the ceiling, or past the
// free space of the file systems it writes into; nothing when it fits.
std::optional<std::string> restoreSizeRefusal(std::uint64_t total, std::uint64_t ceiling, std::uint64_t freeBytes);

// The archive name for a local time stamp (YYYYMMDD-hhmmss), and with a distinguishing suffix
// when that name is taken: velkin-backup-<stamp>[-<suffix>].tar.gz.
std::string backupFileName(std::string_view stamp, std::string_view suffix = "");

// The restorable file a request names: the trimmed name's last path element, when it is not
// empty, ends in ".tar.gz" and holds no "..".
std::optional<std::string> restorableBackupName(std::string_view name);

// The create script: tar of profile and day root into archive (its WSL path), the error output
// discarded; only when that fails (exit status 2 and up: status 1 means a file changed while it
// was read, and the archive is whole) the profile alone, whose error output is the failure's.
// Prints "day_root_included=1" or "=0".
std::string createBackupScript(std::string_view archive, std::string_view profile, std::string_view dayRoot);
inline constexpr std::string_view kDayRootIncludedLine = "day_root_included=1";

// The listing and extraction commands for an archive's WSL path.
std::string verboseListingCommand(std::string_view archive);
std::string nameListingCommand(std::string_view archive);
// Extracts below "/" without taking the archive's owners.
std::string extractCommand(std::string_view archive);

}  // namespace velkin
