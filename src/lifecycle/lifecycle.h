// Subsystem 13 (installation, updates and data portability): the state its operations keep for
// the life of the process, and the background tasks they leave running. The application builds
// one after the subsystems those tasks use; the Desktop reaches it through lifecycle(). Each
// operation keeps its state in a record of its own, behind that record's own lock.
#pragma once

#include "common/clock.h"
#include "common/task_group.h"
#include "lifecycle/backup_rules.h"
#include "lifecycle/bootstrap_step.h"
#include "lifecycle/install_state.h"
#include "lifecycle/update_state.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace velkin {

class Lifecycle {
 public:
  // installStepLimit: how long one bootstrap step may run (tests shorten it).
  // updateManifest: VELKIN_UPDATE_MANIFEST as read at start ("" when unset).
  // restoreCeiling: the most a backup restore may write (tests lower it).
  explicit Lifecycle(std::chrono::milliseconds installStepLimit = kInstallStepLimit, std::string updateManifest = "",
                     std::uint64_t restoreCeiling = kRestoreCeilingBytes);
  ~Lifecycle();
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  // The backend installation's progress (POST /api/install, GET /api/install/state).
  InstallState& install() { return install_; }
  std::chrono::milliseconds installStepLimit() const { return installStepLimit_; }

  // The self-updater's state (/api/update/*) and the manifest override read at start.
  UpdateState& update() { return update_; }
  const std::string& updateManifest() const { return updateManifest_; }

  std::uint64_t restoreCeiling() const { return restoreCeiling_; }

  // Backups are made one at a time (two tar runs on one folder would race for its names).
  std::unique_lock<std::mutex> lockBackupCreate() { return std::unique_lock(backupCreate_); }

  // Suitcase exports and imports run one at a time; a second one is refused at once (an
  // unlocked lock when another holds it).
  std::unique_lock<std::mutex> tryLockSuitcase() { return std::unique_lock(suitcase_, std::try_to_lock); }
  // The export and import time (tests set a clock; the system's otherwise).
  SystemTime suitcaseNow() const;
  void setSuitcaseClock(std::function<SystemTime()> now);

  // True once this object is going or the process is stopping: long tasks (a download) end early.
  bool stopping() const { return stopping_.load(); }
  // The process is stopping: long tasks end early, and every update download but the checked
  // installer the update state holds (an install may be about to run it) is removed now, so a
  // download cut short leaves no partial file even when the process ends before its task does.
  void stopForExit(const std::string& appDataDir);

  // Runs fn on a task of its own under the named guard; the tasks are joined when this object
  // goes (and by joinAll), so none outlives what it uses.
  void inBackground(std::string name, std::function<void()> fn) { tasks_.spawn(std::move(name), std::move(fn)); }
  void joinAll() { tasks_.joinAll(); }

 private:
  InstallState install_;
  std::chrono::milliseconds installStepLimit_;
  UpdateState update_;
  std::string updateManifest_;
  std::uint64_t restoreCeiling_;
  std::mutex backupCreate_;
  std::mutex suitcase_;
  mutable std::mutex clockMu_;          // guards suitcaseClock_
  std::function<SystemTime()> suitcaseClock_;
  std::atomic<bool> stopping_{false};
  TaskGroup tasks_;  // last: joined before anything it uses goes away
};

}  // namespace velkin
