// The file share through which the desktop reaches files inside a distribution.
//
// On this machine the one distribution is the machine itself: a path inside it is reached as the
// path itself. Any other distribution has no files here; its paths keep their UNC form, and a path
// that carries a Windows volume ("C:\...", "\\server\share\...") names no file on Linux: it is
// reported absent and never created as a relative file of that name.
#pragma once

#include "common/files.h"
#include "common/result.h"

#include <string>
#include <string_view>

namespace velkin {

struct Config;
class WslHost;

// This machine's distribution name: the ID of os-release with its first letter upper-cased
// ("debian" -> "Debian"). Read once per process; "Linux" when no ID is found.
const std::string& thisDistroName();

// The name for an os-release text (pure, for tests).
std::string distroNameFromOsRelease(std::string_view osRelease);

// The path under which a path inside `distro` is reached, when `localDistro` is the one this
// machine serves (names compared without regard to case). Pure.
std::string sharePathFor(std::string_view localDistro, std::string_view distro, std::string_view posixPath);

// The same for this machine.
std::string localSharePath(std::string_view distro, std::string_view posixPath);

// The settings' profile as the desktop reaches it through this machine's share (the profile path
// itself when the distribution is this machine's; a path carrying a Windows volume as it is,
// cleaned), or through a given host's share.
std::string uncProfile(const Config& cfg);
std::string uncProfile(const WslHost& host, const Config& cfg);

// File access through the share: a path carrying a Windows volume is absent (and refused for
// writes), as is a relative path.
bool shareExists(const std::string& path);
FileRead shareRead(const std::string& path);
FileSlice shareReadSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes);
// Whole-or-nothing write (unique temporary file, flushed, renamed over the target).
Status shareWrite(const std::string& path, std::string_view bytes, unsigned mode = 0600);
// mkdir -p, owner-only, for the folders it creates.
Status shareMakeDirs(const std::string& path);
// Removes a file; one that is not there is no error.
Status shareRemove(const std::string& path);

}  // namespace velkin
