// The bootstrap script that installs the backend (bootstrap.sh beside this file) is built into the
// program; each install step runs a copy on disk, found or written here.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// The script's text as built into the program.
std::string_view embeddedBootstrapScript();

// Where a copy is looked for, in order: <executable's folder>/dist/bootstrap.sh and
// <executable's folder>/bootstrap.sh (only when the executable's path is known), then
// <app-data folder>/bootstrap.sh.
std::vector<std::string> bootstrapScriptCandidates(const std::string& executablePath, const std::string& appDataDir);

// The first candidate that exists (any kind of entry), as it is: an existing copy is never
// compared with the built-in text nor rewritten. When none exists, the built-in text is written
// whole (0700) as <app-data folder>/bootstrap.sh, so a copy is never torn; a failed write is the
// error.
Result<std::string> bootstrapScript(const std::string& executablePath, const std::string& appDataDir);

}  // namespace velkin
