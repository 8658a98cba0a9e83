// The launch script that starts a backend program (the gateway) as the leader of its own session
// and process group inside the distribution, and records the group id in a file, so that the
// supervisor can end the program with everything it started.
//
// The group files live in a folder private to this user: $XDG_RUNTIME_DIR/velkin-supervisor when
// the runtime folder is a private folder of ours, else <app-data>/supervisor. No other user can
// plant a group file there and so choose what gets killed.
#pragma once

#include "common/result.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// The folder for group files, given the app-data folder as the fallback's parent.
std::string launchStateDir(const std::string& appDataDir);
// The same for a given runtime folder (used only when it is absolute, ours and closed to others).
std::string launchStateDirFor(const std::string& appDataDir, std::string_view runtimeDir);
// <stateDir>/<name>.pgid
std::string launchGroupFile(const std::string& stateDir, std::string_view name);

// True for a plain variable name: [A-Za-z_][A-Za-z0-9_]*.
bool isShellVariableName(std::string_view key);
// True for a launch name: one or more of [a-z0-9-].
bool isLaunchName(std::string_view name);

// The four-line script:
//   mkdir -p -m 700 '<stateDir>'
//   rm -f '<group file>'
//   setsid bash -c '<inner>' &
//   wait
// where the inner command writes its own id to the group file, exports the environment (keys in
// byte order, values quoted), changes to the working folder (when given) and execs the arguments,
// each quoted. Every value reaches the program as one literal word. Refuses a name outside
// [a-z0-9-] and environment names that are not plain variable names.
Result<std::string> buildLaunchScript(const std::string& stateDir, std::string_view name, std::string_view workDir,
                                      const std::map<std::string, std::string>& env,
                                      const std::vector<std::string>& args);

}  // namespace velkin
