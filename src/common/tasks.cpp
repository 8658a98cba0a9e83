/*
 * Runs functions so that an escaping exception ends up in a panic record instead of ending the
 * process. guard catches, takes the stack trace and hands both to writePanic, which logs first and
 * then appends to the file whose path sits behind panicMu. The path has to be set before a panic
 * for the file record to be kept.
 */
#include "common/tasks.h"

#include "common/clock.h"
#include "common/files.h"
#include "common/log.h"

#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

namespace velkin {

namespace {

std::mutex& panicMu() {
  static std::mutex mu;
  return mu;
}

std::string& panicPath() {
  static std::string path;  // guarded by panicMu
  return path;
}

}  // namespace

void setPanicLogPath(std::string path) {
  std::lock_guard lock(panicMu());
  panicPath() = std::move(path);
}

std::string currentStackTrace() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += names ? names[i] : "?";
    out += '\n';
  }
  // The names sit in the same allocation as the array, so this one free releases them all.
  std::free(names);
  return out;
}

void writePanic(std::string_view name, std::string_view value, std::string_view stack) {
  logf("PANIC in {}: {}", name, value);
  std::lock_guard lock(panicMu());
  if (panicPath().empty()) return;
  const std::string record = "\n=== " + dashedLocalTime(std::chrono::system_clock::now()) + "  " +
                             std::string(name) + " ===\n" + std::string(value) + "\n\n" +
                             std::string(stack) + "\n";
  (void)appendFile(panicPath(), record);  // nowhere left to report a failure
}

void guard(std::string_view name, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    writePanic(name, e.what(), currentStackTrace());
  } catch (...) {
    writePanic(name, "unknown failure", currentStackTrace());
  }
}

void spawnGuarded(std::string name, std::function<void()> fn) {
  // Nothing joins this thread, so whatever fn refers to must outlive it.
  std::jthread([name = std::move(name), fn = std::move(fn)] { guard(name, fn); }).detach();
}

}  // namespace velkin
