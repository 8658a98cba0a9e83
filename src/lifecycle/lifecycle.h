// Subsystem 13 (installation, updates and data portability): the state its operations keep for
// the life of the process, and the background tasks they leave running. The application builds
// one after the subsystems those tasks use; the Desktop reaches it through lifecycle(). Each
// operation keeps its state in a record of its own, behind that record's own lock.
#pragma once

#include "common/task_group.h"
#include "lifecycle/bootstrap_step.h"
#include "lifecycle/install_state.h"

#include <chrono>
#include <functional>
#include <string>

namespace velkin {

class Lifecycle {
 public:
  // installStepLimit: how long one bootstrap step may run (tests shorten it).
  explicit Lifecycle(std::chrono::milliseconds installStepLimit = kInstallStepLimit);
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  // The backend installation's progress (POST /api/install, GET /api/install/state).
  InstallState& install() { return install_; }
  std::chrono::milliseconds installStepLimit() const { return installStepLimit_; }

  // Runs fn on a task of its own under the named guard; the tasks are joined when this object
  // goes (and by joinAll), so none outlives what it uses.
  void inBackground(std::string name, std::function<void()> fn) { tasks_.spawn(std::move(name), std::move(fn)); }
  void joinAll() { tasks_.joinAll(); }

 private:
  InstallState install_;
  std::chrono::milliseconds installStepLimit_;
  TaskGroup tasks_;  // last: joined before anything it uses goes away
};

}  // namespace velkin
