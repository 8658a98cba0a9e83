/*
 * Stamps and terminates each message before taking the lock, then writes it while holding the
 * lock, which also guards the descriptor and path that opening and closing replace.
 */
#include "common/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace velkin {

ProcessLog& ProcessLog::instance() {
  static ProcessLog log;
  return log;
}

bool ProcessLog::open(const std::string& path) {
  // Opened before the old descriptor is closed, so a failure leaves the current target and path as
  // they were.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::lock_guard lock(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path;
  return true;
}

void ProcessLog::close() {
  std::lock_guard lock(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

std::string ProcessLog::path() const {
  std::lock_guard lock(mu_);
  return path_;
}

std::string logLinePrefix(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
  return buf;
}

void ProcessLog::write(std::string_view message) {
  std::string line = logLinePrefix(std::time(nullptr));
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::lock_guard lock(mu_);
  const int fd = fd_ >= 0 ? fd_ : STDERR_FILENO;
  std::size_t done = 0;
  // A write may take only part of the line: 10 of 30 bytes leaves 20 for the next pass.
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace velkin
