// What the settings routes keep for the life of the process: the cached model id (set by a read
// of the model settings and by a model write, consulted when a save decides whether the model
// changed) and the lock that lets one diagnostics export run at a time.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace velkin {

class SettingsState {
 public:
  std::string knownModelID() const;
  // Stores the id trimmed.
  void setKnownModelID(std::string_view id);

  // Held for a whole diagnostics export.
  std::mutex& exportLock() { return exportMu_; }

 private:
  mutable std::mutex mu_;  // guards modelID_
  std::string modelID_;
  std::mutex exportMu_;
};

}  // namespace velkin
