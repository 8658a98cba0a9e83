// Which folders the desktop may be installed into. One pure rule set in two flavours: the
// Windows drive-letter paths the setup page was first written for, and this machine's paths.
//   refused as invalid: not absolute (Windows: no drive letter, or "C:\" itself), or "/"
//   refused as a system folder: Windows: C:\Windows and below, C:\Program Files and
//     C:\Program Files (x86) themselves; here: the top-level system folders (usr, etc, bin,
//     sbin, lib, lib64, boot, proc, sys, dev, run) and everything below them, and /opt itself
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::string_view kInstallFolderInvalid = "请选择有效的本地磁盘绝对路径（例如 C:\\Users\\...\\velkin）";
inline constexpr std::string_view kInstallFolderSystem = "请勿直接安装在系统根目录或 Windows 系统目录中";

enum class FolderRules { windows, posix };

// The folder trimmed and cleaned: "." and ".." resolved lexically, separators single, no trailing
// separator (but "/" and "C:\" stay). Windows paths use "\". "" stays "".
std::string cleanFolder(std::string_view folder, FolderRules rules = FolderRules::posix);

// The refusal text for a cleaned folder, or nothing when it may be installed into.
std::optional<std::string> installFolderRefusal(std::string_view folder, FolderRules rules);

}  // namespace velkin
