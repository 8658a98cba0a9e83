// How the desktop's readers reach the backend: its files through the WSL file share, its SQLite
// stores through read-only Python snippets.
//
// BackendReaders is the readers' own part of the application: the share, the Python worker, the
// clock the readers go by, the memory-count cache (memory_stats.h) behind its own mutex, and the
// background tasks of their routes (the day-service notice of a session switch), which it joins
// before it goes. It lives as long as the desktop. Paths is what one request works with: the readers and a copy of
// the settings, made fresh from the current settings for every request (pathsOf), so that a
// change of the profile applies at once.
//
//   const Paths paths = pathsOf(desk);
//   const Result<Json> status = paths.readJSONFile(paths.unc(cfg.profile + "/tavik/runtime-status.json"));
#pragma once

#include "common/clock.h"
#include "common/config.h"
#include "common/json.h"
#include "common/record_decode.h"
#include "common/result.h"
#include "common/task_group.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velkin {

class Desktop;
class MemoryStatsCache;
class PyWorker;
class WslHost;

using NowFunction = std::function<SystemTime()>;

class BackendReaders {
 public:
  // now: the readers' clock (heartbeat age, snapshot time, the memory cache); the system clock by
  // default.
  BackendReaders(WslHost& host, PyWorker& py, NowFunction now = {});
  ~BackendReaders();
  BackendReaders(const BackendReaders&) = delete;
  BackendReaders& operator=(const BackendReaders&) = delete;

  WslHost& host() const { return host_; }
  PyWorker& py() const { return py_; }
  SystemTime now() const { return now_(); }
  MemoryStatsCache& memoryCache() const { return *memoryCache_; }
  TaskGroup& tasks() { return tasks_; }

 private:
  WslHost& host_;
  PyWorker& py_;
  NowFunction now_;
  std::unique_ptr<MemoryStatsCache> memoryCache_;
  TaskGroup tasks_;  // last: joined before anything its tasks use goes away
};

class Paths {
 public:
  Paths(BackendReaders& readers, Config cfg) : readers_(&readers), cfg_(std::move(cfg)) {}

  // The share path of a path inside the settings' distribution (WslHost::sharePath): on this
  // machine the path itself, a path with a Windows volume only cleaned, another distribution's
  // path in its UNC form.
  std::string unc(std::string_view path) const;
  // The profile as the share reaches it, and a file below it ("tavik/runtime-status.json").
  std::string profileUnc() const { return unc(cfg_.profile); }
  std::string profileFile(std::string_view relative) const;

  // The whole file decoded as one JSON value, or into a record (record_decode.h; a wrong type
  // fails it). No byte-order mark is skipped; the read or decode error comes back as it came.
  Result<Json> readJSONFile(const std::string& sharePath) const;
  template <BoundRecord R>
  [[nodiscard]] Status readJSONFile(const std::string& sharePath, R& target) const {
    const Result<std::string> text = readJSONText(sharePath);
    if (!text.ok()) return Error{text.error()};
    return decodeRecord(*text, target);
  }

  const Config& config() const { return cfg_; }
  BackendReaders& readers() const { return *readers_; }
  WslHost& host() const { return readers_->host(); }
  PyWorker& py() const { return readers_->py(); }
  SystemTime now() const { return readers_->now(); }

 private:
  // The file's bytes, refused when they begin with a byte-order mark.
  Result<std::string> readJSONText(const std::string& sharePath) const;

  BackendReaders* readers_;
  Config cfg_;
};

// The Paths of a request: the desktop's readers and its settings as they are now.
Paths pathsOf(Desktop& desk);

}  // namespace velkin
