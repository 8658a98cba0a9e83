#include "platform/instance_lock.h"

#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "common/tokens.h"
#include "platform/app_data.h"
#include "platform/wsl_paths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <thread>

namespace velkin {

namespace {

constexpr std::string_view kMutexBase = "Local\\velkin-desktop-singleton-v1";
constexpr int kTakeoverRetries = 12;
constexpr std::chrono::milliseconds kTakeoverPause{150};

std::string cleanedLower(std::string_view path) {
  const bool windows = hasWindowsVolume(path) || path.find('\\') != std::string_view::npos;
  return toLowerUnicode(windows ? cleanWindowsPath(path) : cleanPosixPath(path));
}

// The program a process runs, as /proc shows it ("(deleted)" dropped: the file may have been
// replaced by an update since it started).
std::string programOf(const std::string& procExe) {
  char buf[4096];
  const ssize_t n = ::readlink(procExe.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (endsWith(path, kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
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

int runningCopyOfThisProgram(std::string_view lockFileText) {
  const std::string_view text = trimSpace(lockFileText);
  int pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 1 || pid == ::getpid()) return 0;
  const std::string self = programOf("/proc/self/exe");
  if (self.empty() || programOf("/proc/" + std::to_string(pid) + "/exe") != self) return 0;
  return pid;
}

InstanceLock::InstanceLock(std::string appDataDir) : dir_(std::move(appDataDir)) {}

InstanceLock::~InstanceLock() { releaseSingleton(); }

std::string InstanceLock::lockPath() const { return joinPath(dir_, "instance.lock"); }

InstanceLock::Attempt InstanceLock::attempt() {
  if (fd_ >= 0) return Attempt::taken;
  if (Status s = makeDirs(dir_, 0700); !s.ok()) {
    logf("singleton: create err={}", s.error());
    return Attempt::unavailable;
  }
  const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    logf("singleton: create err={}", std::strerror(errno));
    return Attempt::unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Attempt::busy;
    logf("singleton: create err={}", std::strerror(err));
    return Attempt::unavailable;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    logf("singleton: pid write err={}", std::strerror(errno));
  }
  fd_ = fd;
  return Attempt::taken;
}

bool InstanceLock::tryAcquire() { return attempt() != Attempt::busy; }

void InstanceLock::endHolder() {
  const FileRead r = readFile(lockPath());
  const int pid = r.ok() ? runningCopyOfThisProgram(r.bytes) : 0;
  if (pid == 0 || pid == ::getpid()) {
    logf("singleton: 锁文件中没有本程序的其他进程，不结束任何进程");
    return;
  }
  logf("singleton: 结束占用本数据目录的实例（pid {}）", pid);
  ::kill(pid, SIGKILL);
}

bool InstanceLock::acquireSingleton(std::string_view startRoute) {
  if (tryAcquire()) return true;
  if (startRoute == "install" || startRoute == "uninstall") {
    endHolder();
    for (int i = 0; i < kTakeoverRetries; ++i) {
      std::this_thread::sleep_for(kTakeoverPause);
      if (tryAcquire()) return true;
    }
  }
  logf("已有 velkin 实例在运行，本进程退出");
  return false;
}

void InstanceLock::releaseSingleton() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace velkin
