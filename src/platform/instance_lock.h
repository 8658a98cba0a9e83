// One desktop per app-data folder: an advisory lock (flock) on a file in that folder, held for
// the life of the process. The holder writes its process id into the file, so that the install
// and uninstall modes can end the desktop that holds this folder before they take over: the
// process the file names, and only when that process has the lock file open (an installer is
// often another build of the program, so the program file is no test; a pid that was reused by
// another program is never signalled).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace velkin {

// The instance's name: "Local\velkin-desktop-singleton-v1" for the default folder
// (<USERPROFILE>\AppData\Local\velkin), else that name, "-" and 12 hex digits of the SHA-256 of
// the cleaned, lower-cased folder path.
std::string singletonMutexName(std::string_view appDataDir, std::string_view userProfile);
// For this process (appDataDir(), $USERPROFILE).
std::string singletonMutexName();

// <appDataDir>/instance.lock
std::string instanceLockPath(std::string_view appDataDir);

class InstanceLock {
 public:
  explicit InstanceLock(std::string appDataDir);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock. When another desktop holds it: for the start routes "install" and
  // "uninstall" ends that desktop and retries up to 12 times, 150 ms apart; otherwise (or when
  // that fails) logs "已有 velkin 实例在运行，本进程退出" and returns false (the caller exits 0).
  // A lock that cannot be set up at all is logged and counts as taken (fails open).
  bool acquireSingleton(std::string_view startRoute);
  // One attempt; true when this process holds the lock now or the lock cannot be set up.
  bool tryAcquire();
  void releaseSingleton();
  bool held() const { return fd_ >= 0; }
  std::string lockPath() const;
  // Ends (SIGKILL) the desktop that holds this folder's lock, when that is not this process (an
  // install replacing the program ends it first); nothing otherwise. True when one was signalled.
  bool endHolder();
  // Waits until no process holds this folder's lock, at most `limit`; true when none does.
  bool waitUntilFree(std::chrono::milliseconds limit) const;

 private:
  enum class Attempt { taken, busy, unavailable };
  Attempt attempt();

  std::string dir_;
  int fd_ = -1;
};

// The pid the lock file names when that process, not this one, has the file open (checked
// through /proc), else 0.
int lockHolderPid(const std::string& lockPath);

}  // namespace velkin
