/*
 * Keeps one instance per data folder through a non-blocking flock on a file whose descriptor stays
 * open while the lock is held. The lock decides who runs; the process id in the file only tells a
 * takeover whom to signal. Acquiring tries once, and for the install and uninstall routes it then
 * ends the holder and retries while the kernel releases the dead process's lock. Errors in setting
 * up the lock are kept apart from a busy lock, so that they don't stop the program from starting.
 */
#include "platform/instance_lock.h"

#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "common/tokens.h"
#include "platform/app_data.h"
#include "platform/wsl_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <thread>

namespace velkin {

namespace {

constexpr std::string_view kMutexBase = "Local\\velkin-desktop-singleton-v1";
constexpr int kTakeoverRetries = 12;
constexpr std::chrono::milliseconds kTakeoverPause{150};
constexpr std::chrono::milliseconds kFreePoll{25};

// A volume prefix or a backslash selects the Windows cleaning rules. Lower-casing afterwards gives
// spellings that differ in case the same name.
std::string cleanedLower(std::string_view path) {
  const bool windows = hasWindowsVolume(path) || path.find('\\') != std::string_view::npos;
  return toLowerUnicode(windows ? cleanWindowsPath(path) : cleanPosixPath(path));
}

// The process id a lock file's text names (trimmed digits only), else 0.
int pidIn(std::string_view lockFileText) {
  const std::string_view text = trimSpace(lockFileText);
  int pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // Trailing text, overflow and ids up to 1 all give 0: "4211\n" yields 4211, "42x" yields 0. Zero
  // and negative ids must not pass, since kill() would take them as process groups.
  return ec == std::errc() && end == text.data() + text.size() && pid > 1 ? pid : 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the process has a descriptor open on the file.
bool hasFileOpen(int pid, const struct stat& file) {
  const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fdDir.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    // Device and inode are compared instead of path text, so another path to the same file still
    // matches.
    if (entry->d_name[0] != '.' && ::stat(joinPath(fdDir, entry->d_name).c_str(), &st) == 0 && sameFile(st, file)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Whether nobody holds the lock: taken and let go at once through a descriptor of our own.
bool lockIsFree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // No file means no holder; any other open error counts as held, the cautious answer.
  if (fd < 0) return errno == ENOENT;
  // flock belongs to the open file description, so this fresh descriptor also conflicts with a
  // lock held elsewhere in this process. Closing it below drops the trial lock.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

std::string singletonMutexName(std::string_view appDataDir, std::string_view userProfile) {
  const std::string cleaned = cleanedLower(appDataDir);
  const std::string_view profile = trimSpace(userProfile);
  if (!profile.empty() && cleanedLower(std::string(profile) + "\\AppData\\Local\\velkin") == cleaned) {
    return std::string(kMutexBase);
  }
  std::string name(kMutexBase);
  name.append("-").append(hexEncode(sha256(cleaned).substr(0, 6)));
  return name;
}

std::string singletonMutexName() {
  return singletonMutexName(appDataDir(), processEnv("USERPROFILE").value_or(""));
}

std::string instanceLockPath(std::string_view appDataDir) { return joinPath(std::string(appDataDir), "instance.lock"); }

int lockHolderPid(const std::string& lockPath) {
  const FileRead text = readFile(lockPath);
  const int pid = text.ok() ? pidIn(text.bytes) : 0;
  struct stat lock {};
  // The file keeps its text after a release or a crash, so a process id in it is only a candidate
  // until hasFileOpen confirms it.
  if (pid == 0 || pid == ::getpid() || ::stat(lockPath.c_str(), &lock) != 0) return 0;
  return hasFileOpen(pid, lock) ? pid : 0;
}

InstanceLock::InstanceLock(std::string appDataDir) : dir_(std::move(appDataDir)) {}

InstanceLock::~InstanceLock() { releaseSingleton(); }

std::string InstanceLock::lockPath() const { return instanceLockPath(dir_); }

InstanceLock::Attempt InstanceLock::attempt() {
  // A second descriptor would conflict with our own lock and report busy, so a lock already held
  // is answered here.
  if (fd_ >= 0) return Attempt::taken;
  if (Status s = makeDirs(dir_, 0700); !s.ok()) {
    logf("singleton: create err={}", s.error());
    return Attempt::unavailable;
  }
  // The file is not truncated on opening, because a busy attempt would wipe the holder's id.
  // O_CLOEXEC keeps programs started later from inheriting the descriptor and holding the lock
  // after we exit.
  const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    logf("singleton: create err={}", std::strerror(errno));
    return Attempt::unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close() may change errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Attempt::busy;
    logf("singleton: create err={}", std::strerror(err));
    return Attempt::unavailable;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Truncating removes the rest of a longer old id: "99\n" written over "12345\n" would leave
  // "99\n45\n", which pidIn rejects. A failed write is only logged, as the lock itself already
  // holds.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    logf("singleton: pid write err={}", std::strerror(errno));
  }
  fd_ = fd;
  return Attempt::taken;
}

// An unavailable lock also returns true, but fd_ stays -1, so held() remains false in that case.
bool InstanceLock::tryAcquire() { return attempt() != Attempt::busy; }

bool InstanceLock::endHolder() {
  // The lock is tested first, so a leftover id in an unlocked file is not looked up at all.
  const int pid = lockIsFree(lockPath()) ? 0 : lockHolderPid(lockPath());
  if (pid == 0) {
    logf("singleton: 没有其他进程占用本数据目录，不结束任何进程");
    return false;
  }
  logf("singleton: 结束占用本数据目录的实例（pid {}）", pid);
  return ::kill(pid, SIGKILL) == 0;
}

bool InstanceLock::waitUntilFree(std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The lock is tested before the deadline, so a limit of zero still makes one check.
  while (!lockIsFree(lockPath())) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kFreePoll);
  }
  return true;
}

bool InstanceLock::acquireSingleton(std::string_view startRoute) {
  if (tryAcquire()) return true;
  if (startRoute == "install" || startRoute == "uninstall") {
    endHolder();
    // SIGKILL returns before the process is gone, hence a pause before each try: 12 times 150 ms,
    // about 1.8 s in all. The retries run even when nothing was signalled, as the holder may leave
    // by itself.
    for (int i = 0; i < kTakeoverRetries; ++i) {
      std::this_thread::sleep_for(kTakeoverPause);
      if (tryAcquire()) return true;
    }
  }
  logf("已有 velkin 实例在运行，本进程退出");
  return false;
}

void InstanceLock::releaseSingleton() {
  // Repeated calls do nothing, so the destructor may follow an explicit release.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace velkin
