/*
 * Wraps POSIX file calls so that failures come back as values with the operation, path and system
 * text. Whole-file replacement goes through a temporary file and a rename, and the damaged-copy
 * functions build on it. Appending goes through a UniqueFd, which closes the descriptor on every
 * return. lockFile hands out one mutex per path; the read and write functions do not take it
 * themselves, so a caller must hold it across its whole read-modify-write cycle.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace velkin {

namespace {

std::string errnoText(const std::string& op, const std::string& path, int err) {
  return op + " " + path + ": " + std::strerror(err);
}

// Writes every byte; 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno and would loop forever if retried, so it is reported as
    // EIO.
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

FileRead readFile(const std::string& path) {
  FileRead r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either and
    // counts as missing.
    r.state = errno == ENOENT || errno == ENOTDIR ? ReadState::missing : ReadState::failed;
    r.error = errnoText("open", path, errno);
    return r;
  }
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errnoText("read", path, errno);
      ::close(fd);
      return r;
    }
    r.bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Set only after end of file; a read error above leaves the default, failed.
  r.state = ReadState::ok;
  return r;
}

FileSlice readFileSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes) {
  FileSlice r;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    r.state = errno == ENOENT || errno == ENOTDIR ? ReadState::missing : ReadState::failed;
    r.error = errnoText("open", path, errno);
    return r;
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) {
    r.error = errnoText("stat", path, errno);
    return r;
  }
  const auto size = static_cast<std::int64_t>(st.st_size);
  // For a file of 1000 bytes, offset -300 starts at 700 and -5000 at 0. A positive offset is not
  // limited to the size: past the end the first pread returns 0 and the result is ok with no
  // bytes.
  const std::int64_t start = offset < 0 ? std::max<std::int64_t>(0, size + offset) : offset;
  r.start = static_cast<std::uint64_t>(start);
  // The buffer takes the full maxBytes whatever the file's size, so the caller's limit is also the
  // memory used during the read.
  r.bytes.resize(maxBytes);
  std::size_t done = 0;
  while (done < maxBytes) {
    const ssize_t n = ::pread(fd.get(), r.bytes.data() + done, maxBytes - done, start + static_cast<off_t>(done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errnoText("read", path, errno);
      r.bytes.clear();
      return r;
    }
    done += static_cast<std::size_t>(n);
  }
  r.bytes.resize(done);
  r.state = ReadState::ok;
  return r;
}

Status writeFileAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
  // "d/config.json" gives "d/.config.json.tmp-XXXXXX". It has to be the same folder because rename
  // cannot move a file across file systems. mkostemp writes the chosen name into tmpl, which the
  // later unlink and rename calls use.
  std::string tmpl = joinPath(dirName(path), std::string(".").append(baseName(path)).append(".tmp-XXXXXX"));
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return Error{errnoText("create temporary file for", path, errno)};
  auto fail = [&](const std::string& op, int err) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return Status(Error{errnoText(op, path, err)});
  };
  if (const int err = writeAll(fd, bytes); err != 0) return fail("write", err);
  // Sets the mode exactly, since fchmod ignores the umask, and before the rename, so the target
  // never shows up with the temporary file's mode.
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on a file with incomplete contents.
  if (::fsync(fd) != 0) return fail("sync", errno);
  // From here on the fail helper must not be used: it would close the descriptor a second time,
  // and by then its number may belong to another thread's file.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    return Error{errnoText("close", path, err)};
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    return Error{errnoText("rename", path, err)};
  }
  return {};
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // release empties other first, so two objects never own the same descriptor; reset then closes
  // the one held here before.
  if (this != &other) reset(other.release());
  return *this;
}

// The caller becomes responsible for closing the returned descriptor.
int UniqueFd::release() { return std::exchange(fd_, -1); }

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Result<UniqueFd> openForAppend(const std::string& path, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
  if (fd < 0) return Error{errnoText("open", path, errno)};
  return UniqueFd(fd);
}

Status writeAllToFd(int fd, std::string_view bytes) {
  if (const int err = writeAll(fd, bytes); err != 0) return Error{std::string("write: ") + std::strerror(err)};
  return {};
}

Status appendFile(const std::string& path, std::string_view bytes, unsigned mode) {
  Result<UniqueFd> fd = openForAppend(path, mode);
  if (!fd.ok()) return Error{fd.error()};
  return writeAllToFd(fd.value().get(), bytes);
}

// Entries are never erased and each mutex sits behind its own pointer, so m stays valid after
// tableMu is released. The mutex is not recursive: a thread that already holds a path's lock must
// not ask for it again.
std::unique_lock<std::mutex> lockFile(const std::string& path) {
  static std::mutex tableMu;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::mutex* m = nullptr;
  {
    std::lock_guard lock(tableMu);
    auto& slot = table[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    m = slot.get();
  }
  // Locked outside the table's lock, so waiting for one busy file does not hold up callers that
  // want another.
  return std::unique_lock<std::mutex>(*m);
}

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> damagedCopyName(const std::string& path, const std::function<bool(const std::string&)>& taken) {
  constexpr int kMaxCopies = 100;
  std::string aside = path + ".damaged";
  // Tries ".damaged", then ".damaged-2" up to ".damaged-100"; if that one is taken too, n is 101
  // and the search gives up.
  for (int n = 2; taken(aside); ++n) {
    if (n > kMaxCopies) return Error{"too many damaged copies of " + path};
    aside = path + ".damaged-" + std::to_string(n);
  }
  return aside;
}

Result<std::string> setAsideDamagedLocalFile(const std::string& path, std::string_view bytes) {
  Result<std::string> aside = damagedCopyName(path, fileExists);
  if (!aside.ok()) return aside;
  if (Status written = writeFileAtomic(*aside, bytes, 0600); !written.ok()) return Error{written.error()};
  return aside;
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status makeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return Error{"mkdir: empty path"};
  std::string partial;
  std::size_t pos = 0;
  // Creates one prefix per round: "/a/b" gives an empty prefix, which is skipped, then "/a", then
  // "/a/b". After the last part pos lies beyond the size, which ends the loop.
  while (pos <= path.size()) {
    const std::size_t next = path.find('/', pos);
    partial = path.substr(0, next == std::string::npos ? path.size() : next);
    pos = next == std::string::npos ? path.size() + 1 : next + 1;
    if (partial.empty()) continue;
    // An existing folder is accepted and keeps its mode, also when another process created it a
    // moment ago.
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      return Error{errnoText("mkdir", partial, errno)};
    }
  }
  // EEXIST is also what mkdir reports when a plain file has the name, so the final path is checked
  // here.
  if (!isDirectory(path)) return Error{"mkdir " + path + ": not a directory"};
  return {};
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return Error{errnoText("remove", path, errno)};
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A path that ends in "/" gives an empty name.
std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // A bare name lies in the current folder, and "/a" in "/"; neither gives an empty string.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace velkin
