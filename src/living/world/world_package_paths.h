// Where the active world package lies: the folder that the day service names in its instance
// files, checked to be a real package folder, else the fixed fallbacks of the day root.
//
// Folders come back in the form under which the desktop reaches them (the file share): on this
// machine a path inside the distribution is the path itself. A day root that carries a Windows
// volume names no file here, so nothing under it is a package folder and only the unchecked last
// resort comes back. Only relative paths are held inside the day root; absolute paths that the
// day service writes are taken where they point once they pass the traversal rule and the
// real-folder test. Nothing here writes.
#pragma once

#include "common/config.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// The candidate paths one instance file names (its "world_package_dir", then "world_package":
// a string, or an object's string members "world_package_dir", "package_dir", "path", "dir",
// "root"), trimmed, without blanks, paths holding NUL, CR or LF, and repeats. An unreadable or
// undecodable file names nothing.
std::vector<std::string> extractInstanceWorldPackageRawPaths(const std::string& instanceFile);

// True when a piece of the path between "/" or "\" separators is exactly "..".
bool hasPathTraversalSegment(std::string_view path);

// True when the cleaned path lies at or below the cleaned base. POSIX paths compare as they are;
// Windows paths compare without regard to case and never across volumes; a POSIX path never lies
// within a Windows base or the other way round. Blank texts are never within.
bool isPathWithinBase(std::string_view path, std::string_view base);

// True when the folder is not itself a symbolic link and is a directory (through links) holding
// "topology.json" or "world.json" as an entry that is not a directory.
bool isRealWorldPackageDir(const std::string& folder);

// The day root's path of a relative name, in share form.
std::string dayRootPath(const Config& cfg, std::string_view relative);

// The active package folder in share form; "" when the day root is blank.
std::string resolveWorldPackageDir(const Config& cfg);

}  // namespace velkin
