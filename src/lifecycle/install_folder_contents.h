// Whether an install may write into a folder that already exists. An install deletes an older
// setup's files and replaces the program in the folder it is given, so a folder of the user's own
// (a download folder, ~/Apps, a folder that happens to hold a file named like ours) must not take
// one. A folder may when it is absent or empty, when it is the recorded install (the uninstall
// entry's install location, links resolved), or when it holds nothing but what an install of
// this program leaves there: the program with its .old and .tmp, icon.ico, dist/ holding
// bootstrap.sh, and an older setup's five files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

// What an older setup program left in the install folder; every install removes them.
inline constexpr std::array<std::string_view, 5> kOldSetupFiles = {"unins000.exe", "unins000.dat", "unins000.msg",
                                                                   "wizard-large.bmp", "wizard-small.bmp"};

inline constexpr std::string_view kInstallFolderNotOurs =
    "所选文件夹中已有其他文件，且不是 velkin 的安装目录；为免覆盖或删除其中的文件，已停止安装。请选择一个空文件夹或原来的安装目录。";

// The refusal for a folder the user's files are in (see above), or nothing. recordedLocation is
// the uninstall entry's install folder ("" when there is none).
std::optional<std::string> foreignInstallFolderRefusal(const std::string& folder, const std::string& recordedLocation);

}  // namespace velkin
