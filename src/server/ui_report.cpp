/*
 * Replaces or reads the last report under one lock, so text and time match.
 */
#include "server/ui_report.h"

namespace velkin {

UIReport::Snapshot UIReport::record(const std::string& value) {
  std::lock_guard lock(mu_);
  if (!value.empty()) {
    last_.value = value.substr(0, kMaxBytes);
    last_.at = std::chrono::system_clock::now();
  }
  return last_;
}

}  // namespace velkin
