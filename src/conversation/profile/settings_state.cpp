/*
 * A string cache behind a mutex: reads return a copy, and writes trim before taking the lock.
 */
#include "conversation/profile/settings_state.h"

#include "common/text.h"

namespace velkin {

std::string SettingsState::knownModelID() const {
  std::lock_guard lock(mu_);
  return modelID_;
}

void SettingsState::setKnownModelID(std::string_view id) {
  std::string value = trimmed(id);
  std::lock_guard lock(mu_);
  modelID_ = std::move(value);
}

}  // namespace velkin
