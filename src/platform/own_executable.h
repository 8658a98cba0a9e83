// This program's own executable, as the process list names it.
#pragma once

#include <string>

namespace velkin {

// The absolute path of the running executable (/proc/self/exe); "" when it cannot be read.
// After the file was replaced or removed, the kernel's name for it ends in " (deleted)": read it
// once at start.
std::string ownExecutablePath();

}  // namespace velkin
