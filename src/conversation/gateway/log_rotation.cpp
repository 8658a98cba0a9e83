/*
 * Caps the two logs by moving their content to a ".1" file, with a background task that repeats
 * the check. rotateIfNeeded picks between renaming and copy-and-empty from what the isHeldOpen
 * callback reports.
 */
#include "conversation/gateway/log_rotation.h"

#include "common/files.h"
#include "common/tasks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace velkin {

namespace {

void copyAndEmpty(const std::string& path, const std::string& rotated) {
  const FileRead current = readFile(path);
  if (!current.ok()) return;
  // If the copy cannot be written the log is left as it is, to be tried again at the next check.
  if (!writeFileAtomic(rotated, current.bytes, 0600).ok()) return;
  // Emptying keeps the writer's descriptor valid; with O_APPEND it goes on at the new end.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

void rotateIfNeeded(const std::string& path, bool heldOpen) {
  struct stat st{};
  // A missing file is ignored, and one of exactly 4 MiB is already rotated.
  if (::stat(path.c_str(), &st) != 0 || st.st_size < kLogRotateBytes) return;
  const std::string rotated = path + ".1";
  if (heldOpen) {
    copyAndEmpty(path, rotated);
    return;
  }
  ::unlink(rotated.c_str());
  // When the rename fails the log is emptied instead, giving up its content to keep its size
  // bounded.
  if (::rename(path.c_str(), rotated.c_str()) != 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
}

void RotateAllLogs(const std::string& appDir, const std::function<bool(const std::string&)>& isHeldOpen) {
  for (const char* name : {"desktop.log", "gateway.log"}) {
    const std::string path = joinPath(appDir, name);
    rotateIfNeeded(path, isHeldOpen && isHeldOpen(path));
  }
}

void startLogRotation(const std::string& appDir, std::function<bool(const std::string&)> isHeldOpen) {
  spawnGuarded("log.rotation", [appDir, isHeldOpen = std::move(isHeldOpen)] {
    while (true) {
      // Sleeps first, so the first check comes 45 minutes after the start.
      std::this_thread::sleep_for(std::chrono::seconds(2700));
      RotateAllLogs(appDir, isHeldOpen);
    }
  });
}

}  // namespace velkin
