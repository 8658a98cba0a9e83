// The backend installation's progress: one record per process (Lifecycle holds it), every field
// behind one mutex. The page starts a run with POST /api/install and polls the JSON form.
//
// Before the first run: not running, empty step, status, detail and error, every step pending.
// A run moves each step through pending, running, ok; the first failing step ends the run in
// "fail" (later steps stay pending); six ok steps end it in "ok" with the detail "全部完成".
// A finished run can be started again: the per-step map starts empty again.
#pragma once

#include "common/clock.h"
#include "common/json.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

// The bootstrap script's six steps, in the order a run takes them.
inline constexpr std::array<std::string_view, 6> kInstallSteps = {"source", "deps",  "profile",
                                                                  "binding", "start", "verify"};

class InstallState {
 public:
  // The busy test and the switch to running under one hold of the lock, so two requests start at
  // most one run. Started: nothing. Busy: the state's JSON form, and nothing changed.
  // step and detail keep the last run's values until the first step overwrites them.
  std::optional<Json> tryBegin(SystemTime now);
  // The step named by an update, its status ("running", "ok" or "fail") and the detail.
  void stepUpdate(std::string_view step, std::string_view status, std::string detail);
  // The run's end: six ok steps, or a failure with its reason.
  void finishOk();
  void finishFailed(std::string error);

  bool running() const;
  // {running, step, status, detail, error, steps: [{id, status}] in the fixed order ("pending"
  // for a step without an entry), elapsed: whole seconds since the run started (0 before any)}.
  Json toJson(SystemTime now) const;

 private:
  Json toJsonLocked(SystemTime now) const;

  mutable std::mutex mu_;
  bool running_ = false;
  std::string step_;
  std::string status_;
  std::string detail_;
  std::string error_;
  std::map<std::string, std::string, std::less<>> steps_;
  std::optional<SystemTime> started_;
};

}  // namespace velkin
