/*
 * Works out which folder holds the active world package. The search goes from paths named in two
 * instance files to a list of fixed folder names, and the first folder that passes the real-folder
 * test wins. Paths with a ".." piece drop out before they are joined to anything, and relative
 * ones must still lie inside the day root after joining. No state is kept, so each call looks at
 * the disk again.
 */
#include "living/world/world_package_paths.h"

#include "common/json.h"
#include "common/text.h"
#include "platform/wsl_paths.h"
#include "platform/wsl_share.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace velkin {

namespace {

// The order is the order of preference: {"dir": "x", "path": "y"} yields "y" before "x", and the
// first usable folder wins.
constexpr std::array<std::string_view, 5> kObjectPathMembers = {"world_package_dir", "package_dir", "path", "dir",
                                                               "root"};
constexpr std::array<std::string_view, 3> kFallbackFolders = {"one-day/world-package", "world-package",
                                                             "one-day/world-home/world-package"};

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". Whether the path was absolute is lost
// here, so callers compare that, or the volume, on their own.
std::vector<std::string> pathPieces(std::string_view path, char separator) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char c : path) {
    if (c == separator) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

// The volume of a cleaned Windows path ("C:" or "\\server\share"), "" for none.
std::string windowsVolume(const std::string& cleaned) {
  if (cleaned.size() >= 2 && cleaned[1] == ':') return cleaned.substr(0, 2);
  if (!cleaned.starts_with("\\\\")) return "";
  const auto pieces = pathPieces(cleaned, '\\');
  // "\\srv\data\x" has the volume "\\srv\data"; a server without a share counts whole as its
  // volume.
  return pieces.size() >= 2 ? "\\\\" + pieces[0] + "\\" + pieces[1] : cleaned;
}

// Compares whole pieces rather than text prefixes, so "C:\town2" is not within "C:\town", while
// "c:\TOWN\a" is.
bool windowsWithin(const std::string& path, const std::string& base) {
  const std::string p = cleanWindowsPath(path);
  const std::string b = cleanWindowsPath(base);
  const std::string pv = windowsVolume(p);
  const std::string bv = windowsVolume(b);
  if (!equalFoldUnicode(pv, bv)) return false;
  const auto pp = pathPieces(std::string_view(p).substr(pv.size()), '\\');
  const auto bp = pathPieces(std::string_view(b).substr(bv.size()), '\\');
  // std::equal reads as many pieces from the path as the base has, so a shorter path must be
  // turned away first.
  if (bp.size() > pp.size()) return false;
  return std::equal(bp.begin(), bp.end(), pp.begin(), [](const auto& x, const auto& y) { return equalFoldUnicode(x, y); });
}

bool posixWithin(std::string_view path, std::string_view base) {
  const auto pp = pathPieces(cleanPosixPath(path), '/');
  const auto bp = pathPieces(cleanPosixPath(base), '/');
  // "/a" and "a" split into the same pieces, so the leading slash is compared apart.
  if (path.starts_with('/') != base.starts_with('/') || bp.size() > pp.size()) return false;
  return std::equal(bp.begin(), bp.end(), pp.begin());
}

// The length 3 is given because the set begins with NUL; taken as a plain C string it would be
// empty.
bool hasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\0\r\n", 3)) != s.npos; }

void addPath(std::vector<std::string>& out, const Json& value) {
  if (!value.is_string()) return;
  std::string path = trimmed(value.get_ref<const std::string&>());
  if (path.empty() || hasLineBreakOrNul(path)) return;
  if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
}

bool isLocalFolderPath(std::string_view path) { return path.starts_with('/') && !hasWindowsVolume(path); }

// The candidates of one named path; `home` is the instance file's own folder when relative paths
// may also be taken against it.
std::vector<std::string> candidatesFor(const Config& cfg, const std::string& base, const std::string& path,
                                       const std::string& home) {
  if (hasWindowsVolume(path)) return {cleanWindowsPath(path)};
  if (path.starts_with('/')) {
    if (hasWindowsVolume(trimSpace(cfg.dayRoot))) return {};
    return {localSharePath(cfg.distro, path)};
  }
  std::vector<std::string> out;
  const std::string fromRoot = dayRootPath(cfg, path);
  if (isPathWithinBase(fromRoot, base)) out.push_back(fromRoot);
  if (!home.empty()) {
    // The home folder may be in Windows or POSIX form, and the joining separator has to fit it.
    const std::string fromHome = hasWindowsVolume(home) || home.starts_with("\\\\")
                                     ? cleanWindowsPath(home + "\\" + replaceAll(path, "/", "\\"))
                                     : cleanPosixPath(home + "/" + path);
    if (isPathWithinBase(fromHome, base)) out.push_back(fromHome);
  }
  return out;
}

}  // namespace

std::vector<std::string> extractInstanceWorldPackageRawPaths(const std::string& instanceFile) {
  const FileRead read = shareRead(instanceFile);
  if (!read.ok()) return {};
  auto doc = parseJson(read.bytes);
  if (!doc.ok() || !doc.value().is_object()) return {};
  std::vector<std::string> out;
  for (const char* key : {"world_package_dir", "world_package"}) {
    const auto it = doc.value().find(key);
    if (it == doc.value().end()) continue;
    if (it->is_object()) {
      for (const auto member : kObjectPathMembers) {
        const auto m = it->find(member);
        if (m != it->end()) addPath(out, *m);
      }
    } else {
      addPath(out, *it);
    }
  }
  return out;
}

bool hasPathTraversalSegment(std::string_view path) {
  // Backslashes count as separators too, so "a\..\b" is refused, while "a/..b" passes.
  const auto pieces = pathPieces(replaceAll(path, "\\", "/"), '/');
  return std::find(pieces.begin(), pieces.end(), "..") != pieces.end();
}

bool isPathWithinBase(std::string_view path, std::string_view base) {
  path = trimSpace(path);
  base = trimSpace(base);
  if (path.empty() || base.empty()) return false;
  const bool windowsPath = hasWindowsVolume(path);
  if (windowsPath != hasWindowsVolume(base)) return false;
  return windowsPath ? windowsWithin(std::string(path), std::string(base)) : posixWithin(path, base);
}

bool isRealWorldPackageDir(const std::string& folder) {
  if (trimSpace(folder).empty() || !isLocalFolderPath(folder)) return false;
  struct stat st {};
  // lstat looks at the entry itself and so sees a link; the stat below follows links and could not
  // tell.
  if (::lstat(folder.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  for (const char* name : {"/topology.json", "/world.json"}) {
    if (::stat((folder + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return true;
  }
  return false;
}

std::string dayRootPath(const Config& cfg, std::string_view relative) {
  const std::string_view root = trimSpace(cfg.dayRoot);
  if (hasWindowsVolume(root)) {
    return cleanWindowsPath(std::string(root) + "\\" + replaceAll(relative, "/", "\\"));
  }
  // A root of "/" keeps its slash: "/srv/day//" with "/one-day" gives "/srv/day/one-day", and "/"
  // with "x" gives "/x".
  std::string_view r = root;
  while (r.size() > 1 && r.back() == '/') r.remove_suffix(1);
  while (relative.starts_with('/')) relative.remove_prefix(1);
  std::string joined(r);
  if (!joined.ends_with('/')) joined.push_back('/');
  joined.append(relative);
  return localSharePath(cfg.distro, joined);
}

std::string resolveWorldPackageDir(const Config& cfg) {
  const std::string_view root = trimSpace(cfg.dayRoot);
  // A blank root would join to "/instance.json" and send the search to the top of the file system.
  if (root.empty()) return "";
  const std::string base = localSharePath(cfg.distro, root);
  // The first file lies in the day root itself, so it needs no second folder to try. A relative
  // "pkg" in the second file is tried under the day root, then under its one-day folder.
  const std::pair<std::string, std::string> instanceFiles[] = {
      {dayRootPath(cfg, "instance.json"), ""},
      {dayRootPath(cfg, "one-day/instance.json"), dayRootPath(cfg, "one-day")},
  };
  for (const auto& [file, home] : instanceFiles) {
    for (const std::string& path : extractInstanceWorldPackageRawPaths(file)) {
      if (hasPathTraversalSegment(path)) continue;
      for (const std::string& candidate : candidatesFor(cfg, base, path, home)) {
        if (isRealWorldPackageDir(candidate)) return candidate;
      }
    }
  }
  for (const auto fallback : kFallbackFolders) {
    const std::string folder = dayRootPath(cfg, fallback);
    if (isRealWorldPackageDir(folder)) return folder;
  }
  return dayRootPath(cfg, "world-package");
}

}  // namespace velkin
