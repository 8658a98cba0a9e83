// Removing the installed program's folder after an uninstall. Only the recorded install goes, and
// only what the install wrote there:
//   - the candidate (the running program's folder, else defaultInstallDir), links resolved, must
//     be the uninstall entry's InstallLocation (no entry: the default install folder), must hold
//     the installed program, must pass the install-folder rules and must not look like a source
//     checkout (CMakeLists.txt and src/app/main.cpp);
//   - a detached shell, a few seconds later (after this process has gone), deletes the program
//     (with its .old and .tmp), icon.ico, dist/bootstrap.sh and an older setup's five files, then
//     dist and the folder only when they are empty.
// So a copy run from a download folder, or an install typed into a folder of other files, loses
// nothing of the user's.
#pragma once

#include "common/result.h"
#include "platform/install_places.h"

#include <string>

namespace velkin {

// The source checkout's marker files are absent and the folder passes the install-folder rules.
bool isSafeToRemoveInstallDir(const std::string& folder);

// The folder to remove for the program at exePath ("" when unknown), or why nothing goes.
Result<std::string> programFolderForRemoval(const std::string& exePath, const InstallPlaces& places);

// The shell text the removal runs, given the folder as $1.
std::string selfDeleteScript();

// Starts the removal of a folder that programFolderForRemoval chose; detached, it outlives us.
void scheduleSelfDeleteProgramDir(const std::string& folder);

}  // namespace velkin
