// One run of the backend installation, as a background task: the six bootstrap steps in their
// order, one bash run each, every step reported through the install state; the first failing
// step ends the run (nothing is rolled back: each step is safe to repeat). After six ok steps the
// gateway supervisor is reconfigured with the then current settings, on a task of its own that
// the run does not wait for, so the freshly installed gateway is started and watched.
#pragma once

#include "lifecycle/bootstrap_step.h"

#include <chrono>
#include <functional>
#include <string>

namespace velkin {

class ConfigStore;
class Desktop;
class InstallState;
class Supervisor;
class WslHost;

// What a run uses; everything it refers to outlives the run's task.
struct InstallRun {
  InstallState& state;
  WslHost& wsl;
  Supervisor& sup;
  const ConfigStore& config;
  std::string executablePath;     // where bootstrapScript looks first ("" when unknown)
  std::string appDataDir;         // where it looks last, and writes the built-in copy
  StepEnvironment downloadInputs;  // handed to every step (download_inputs.h)
  std::chrono::milliseconds stepLimit;
  std::function<void(std::string, std::function<void()>)> inBackground;  // the reconfiguration's task
};

// The run for a desktop (its lifecycle's state, limit and tasks).
InstallRun installRunFor(Desktop& desk);

// Runs the steps. The state must have been switched to running (InstallState::tryBegin); the run
// always ends it, also when the run throws (then the exception goes on to the task's guard).
void runInstall(const InstallRun& run);

}  // namespace velkin
