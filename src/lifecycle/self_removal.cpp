/*
 * Decides whether a program folder may be deleted and hands the deletion to a shell that outlives
 * this process. programFolderForRemoval compares two resolved paths, then asks for the program
 * file and for isSafeToRemoveInstallDir; scheduleSelfDeleteProgramDir does no checks of its own,
 * so it must be given only a folder chosen that way.
 */
#include "lifecycle/self_removal.h"

#include "common/files.h"
#include "common/log.h"
#include "lifecycle/install_folder_rules.h"
#include "lifecycle/native_setup.h"
#include "platform/process.h"

#include <filesystem>

namespace velkin {

namespace {

// Gives "" when the path does not exist or cannot be resolved, which programFolderForRemoval
// treats as a refusal.
std::string resolved(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  return ec ? std::string() : real.string();
}

}  // namespace

bool isSafeToRemoveInstallDir(const std::string& folder) {
  const std::string clean = cleanFolder(folder);
  if (installFolderRefusal(clean, FolderRules::posix)) return false;
  return !fileExists(joinPath(clean, "CMakeLists.txt")) && !fileExists(joinPath(clean, "src/app/main.cpp"));
}

Result<std::string> programFolderForRemoval(const std::string& exePath, const InstallPlaces& places) {
  const std::string candidate = resolved(exePath.empty() ? defaultInstallDir(places) : dirName(exePath));
  std::string recorded = recordedInstallLocation(places);
  if (recorded.empty()) recorded = places.defaultDir;
  const std::string expected = recorded.empty() ? std::string() : resolved(recorded);
  // The empty test is needed because two paths that both fail to resolve would compare equal.
  if (candidate.empty() || candidate != expected) {
    return Error{"程序目录不是登记的安装目录，保留不删：" + (candidate.empty() ? exePath : candidate)};
  }
  if (!fileExists(joinPath(candidate, std::string(kInstalledProgramName)))) {
    return Error{"安装目录中没有 velkin 主程序，保留不删：" + candidate};
  }
  if (!isSafeToRemoveInstallDir(candidate)) return Error{"安装目录看起来不是可删除的程序目录，保留不删：" + candidate};
  return candidate;
}

std::string selfDeleteScript() {
  return "sleep 2; d=\"$1\"; "
         "rm -f -- \"$d/velkin\" \"$d/velkin.old\" \"$d/velkin.tmp\" \"$d/icon.ico\" \"$d/dist/bootstrap.sh\" "
         "\"$d/unins000.exe\" \"$d/unins000.dat\" \"$d/unins000.msg\" \"$d/wizard-large.bmp\" \"$d/wizard-small.bmp\"; "
         "rmdir -- \"$d/dist\" 2>/dev/null; rmdir -- \"$d\" 2>/dev/null; exit 0";
}

void scheduleSelfDeleteProgramDir(const std::string& folder) {
  // "velkin-remove" fills $0, so the folder arrives as $1 and is never parsed as shell text.
  if (Status st = startOutliving({"/bin/sh", "-c", selfDeleteScript(), "velkin-remove", folder}, "/"); !st.ok()) {
    logf("uninstall: 无法安排删除程序目录（{}）", st.error());
  }
}

}  // namespace velkin
