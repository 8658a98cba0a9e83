/*
 * Keeps the progress of the installation for the run that writes it and the requests that poll it.
 * A run goes through tryBegin, then stepUpdate twice per step, then one of the two finish calls.
 * Between steps the status may already read "ok", so the running flag is what tells that a run has
 * ended.
 */
#include "lifecycle/install_state.h"

#include <algorithm>

namespace velkin {

std::optional<Json> InstallState::tryBegin(SystemTime now) {
  std::lock_guard lock(mu_);
  if (running_) return toJsonLocked(now);
  running_ = true;
  status_ = "running";
  error_.clear();
  started_ = now;
  steps_.clear();
  return std::nullopt;
}

void InstallState::stepUpdate(std::string_view step, std::string_view status, std::string detail) {
  std::lock_guard lock(mu_);
  step_ = step;
  status_ = status;
  detail_ = std::move(detail);
  steps_[std::string(step)] = status;
}

void InstallState::finishOk() {
  std::lock_guard lock(mu_);
  running_ = false;
  status_ = "ok";
  detail_ = "全部完成";
}

// step_ and detail_ are left alone, so the page can still show which step failed and what it
// printed.
void InstallState::finishFailed(std::string error) {
  std::lock_guard lock(mu_);
  running_ = false;
  status_ = "fail";
  error_ = std::move(error);
}

bool InstallState::running() const {
  std::lock_guard lock(mu_);
  return running_;
}

Json InstallState::toJson(SystemTime now) const {
  std::lock_guard lock(mu_);
  return toJsonLocked(now);
}

// The caller holds mu_; the mutex is not recursive, so tryBegin must call this form and not
// toJson.
Json InstallState::toJsonLocked(SystemTime now) const {
  Json steps = Json::array();
  for (std::string_view id : kInstallSteps) {
    const auto it = steps_.find(id);
    steps.push_back({{"id", id}, {"status", it == steps_.end() ? "pending" : it->second}});
  }
  // A system clock set back during a run would give a negative time, hence the floor of 0; 59.9
  // seconds count as 59.
  const long long elapsed =
      started_ ? std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(now - *started_).count()) : 0;
  return {{"running", running_}, {"step", step_},   {"status", status_}, {"detail", detail_},
          {"error", error_},     {"steps", steps}, {"elapsed", elapsed}};
}

}  // namespace velkin
