/*
 * Names this machine's distribution and decides which paths lead to real files on it. sharePathFor
 * turns a distribution and a path into a share path: a plain POSIX path for the local one, a UNC
 * path for another. The access functions take such a share path and let only absolute POSIX ones
 * through to the file helpers. They never see the distribution, so callers must build the path
 * first.
 */
#include "platform/wsl_share.h"

#include "common/config.h"
#include "common/text.h"
#include "platform/wsl_host.h"
#include "platform/wsl_paths.h"

namespace velkin {

namespace {

// Only absolute POSIX paths name files here.
bool isLocalPath(std::string_view path) { return path.starts_with('/') && !hasWindowsVolume(path); }

// The first file that can be read wins, even if it holds no ID; the second is a fallback for when
// the first cannot be read.
std::string readOsRelease() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    FileRead r = readFile(path);
    if (r.ok()) return r.bytes;
  }
  return "";
}

}  // namespace

std::string distroNameFromOsRelease(std::string_view osRelease) {
  std::size_t pos = 0;
  while (pos < osRelease.size()) {
    auto end = osRelease.find('\n', pos);
    if (end == std::string_view::npos) end = osRelease.size();
    std::string_view line = trimSpace(osRelease.substr(pos, end - pos));
    pos = end + 1;
    // The match is at the start of the trimmed line, so "VERSION_ID=" and "ID_LIKE=" do not count.
    if (!line.starts_with("ID=")) continue;
    std::string_view id = line.substr(3);
    // Quotes are removed only as a matching pair; the size test keeps a lone quote from serving as
    // both ends.
    if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'') && id.back() == id.front()) {
      id = id.substr(1, id.size() - 2);
    }
    // An empty ID ends the search, so later lines are ignored and the result is "Linux".
    if (id.empty()) break;
    std::string name(id);
    name[0] = asciiUpper(name[0]);
    return name;
  }
  return "Linux";
}

const std::string& thisDistroName() {
  // A function-local static is initialised once even when threads race to it, and the returned
  // reference stays valid until the program's static objects are destroyed.
  static const std::string name = distroNameFromOsRelease(readOsRelease());
  return name;
}

// The volume test comes first, so "C:\x" is never prefixed, whichever distribution is named. With
// "Debian" local, "/etc/x" in "debian" stays "/etc/x", while in "Ubuntu" it becomes a UNC path
// that isLocalPath refuses. A relative "a/b" gains a leading slash.
std::string sharePathFor(std::string_view localDistro, std::string_view distro, std::string_view posixPath) {
  if (hasWindowsVolume(posixPath)) return cleanWindowsPath(posixPath);
  if (!distro.empty() && !equalFoldUnicode(distro, localDistro)) return uncPath(distro, posixPath);
  if (posixPath.starts_with('/')) return std::string(posixPath);
  return std::string("/").append(posixPath);
}

std::string localSharePath(std::string_view distro, std::string_view posixPath) {
  return sharePathFor(thisDistroName(), distro, posixPath);
}

std::string uncProfile(const Config& cfg) { return localSharePath(cfg.distro, cfg.profile); }

std::string uncProfile(const WslHost& host, const Config& cfg) { return host.sharePath(cfg.distro, cfg.profile); }

bool shareExists(const std::string& path) { return isLocalPath(path) && fileExists(path); }

namespace {

// Fills the two fields FileRead and FileSlice have in common, so a path outside this machine
// reports the missing state, with a message naming the path.
template <class R>
R absentFromThisMachine(const std::string& path) {
  R r;
  r.state = ReadState::missing;
  r.error = "open " + path + ": no such file on this machine";
  return r;
}

}  // namespace

FileRead shareRead(const std::string& path) {
  if (isLocalPath(path)) return readFile(path);
  return absentFromThisMachine<FileRead>(path);
}

FileSlice shareReadSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes) {
  if (isLocalPath(path)) return readFileSlice(path, offset, maxBytes);
  return absentFromThisMachine<FileSlice>(path);
}

Status shareWrite(const std::string& path, std::string_view bytes, unsigned mode) {
  // A refused write must be an error, since the bytes were not stored; shareRemove can report
  // success because its goal, no such file, already holds.
  if (!isLocalPath(path)) return Error{"write " + path + ": no such folder on this machine"};
  return writeFileAtomic(path, bytes, mode);
}

Status shareRemove(const std::string& path) {
  if (!isLocalPath(path)) return {};  // names no file here, so there is nothing to remove
  return removeFile(path);
}

Status shareMakeDirs(const std::string& path) {
  if (!isLocalPath(path)) return Error{"mkdir " + path + ": no such folder on this machine"};
  return makeDirs(path, 0700);
}

}  // namespace velkin
