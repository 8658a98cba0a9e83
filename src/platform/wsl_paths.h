// Pure conversions between the paths of a WSL distribution and their Windows forms, and the
// decoding of what wsl.exe prints. No file is touched here.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

// The host under which Windows serves a distribution's files: \\wsl.localhost\<distro>\...
inline constexpr std::string_view kWslUncHost = "wsl.localhost";

// True for "C:", "C:\x", "c:/x" and UNC paths ("\\server\share", "//server/share").
bool hasWindowsVolume(std::string_view path);

// Cleans a Windows path: "/" becomes "\", doubled separators and "." elements go, ".." removes
// the element before it (never the volume). "C:" stays "C:" and "C:\" stays "C:\".
std::string cleanWindowsPath(std::string_view path);

// The same for a POSIX path ("/" separators, no volume): "/a//b/./c/../d" -> "/a/b/d", "" -> ".".
std::string cleanPosixPath(std::string_view path);

// The UNC form of a path inside a distribution. A path that already carries a Windows volume is
// only cleaned; otherwise \\wsl.localhost\<distro>\ followed by the path without its leading "/",
// with every "/" turned into "\".
std::string uncPath(std::string_view distro, std::string_view posixPath);

// The WSL form of a Windows path: C:\Users\x\a.sh -> /mnt/c/Users/x/a.sh, D: -> /mnt/d/.
// A path that is already POSIX (starts with "/") is returned unchanged; other paths get every
// "\" turned into "/".
std::string wslPath(std::string_view windowsPath);

// Decodes wsl.exe output: UTF-16LE when it carries the FF FE mark, or is of even length with a
// 0 second or last byte; else UTF-8. A leading UTF-8 byte-order mark and every NUL are dropped.
// Invalid sequences become U+FFFD. Not trimmed.
std::string cleanWSLOutputBytes(std::string_view bytes);

// The UTF-8 half of cleanWSLOutputBytes, for output known to be UTF-8 (bash run on this machine).
std::string cleanUTF8OutputBytes(std::string_view bytes);

}  // namespace velkin
