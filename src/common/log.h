// The process log. Every line starts with the local date and time ("2006/01/02 15:04:05 ") and
// ends with one line feed. Until open() succeeds, lines go to standard error.
//
// The logger is the one process-wide object outside Desktop: every component writes to it.
// Its mutex serialises lines and the switch of target.
#pragma once

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <string_view>

namespace velkin {

class ProcessLog {
 public:
  static ProcessLog& instance();

  // Appends to path (created 0600, opened O_APPEND|O_CLOEXEC). False when it cannot be opened.
  bool open(const std::string& path);
  void close();
  void write(std::string_view message);
  std::string path() const;

 private:
  ProcessLog() = default;
  mutable std::mutex mu_;
  int fd_ = -1;
  std::string path_;
};

// The line prefix for a given moment, exposed for tests: "YYYY/MM/DD HH:MM:SS ".
std::string logLinePrefix(std::time_t when);

inline void logLine(std::string_view message) { ProcessLog::instance().write(message); }

template <class... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  ProcessLog::instance().write(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace velkin
