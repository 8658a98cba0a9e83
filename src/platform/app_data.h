// The app-data folder (%LOCALAPPDATA%\velkin on Windows) and the process environment it is
// found from. Creates nothing unless asked to (ensureDirs).
#pragma once

#include "common/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

// The process environment, and a lookup that tests replace.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> processEnv(std::string_view name);
// A variable's value through a lookup; "" when it is not set.
std::string envValue(const EnvLookup& env, std::string_view name);

// $LOCALAPPDATA/velkin when LOCALAPPDATA is set, else $XDG_DATA_HOME/velkin (an absolute
// XDG_DATA_HOME), else ~/.local/share/velkin. Creates nothing.
std::string appDataDir();
std::string appDataDirFrom(const EnvLookup& env);

// Creates the app-data folder and its "webview" subfolder (with parents, 0700).
Status ensureDirs();
Status ensureDirsIn(const std::string& appDir);

}  // namespace velkin
