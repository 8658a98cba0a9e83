/*
 * Ends the background tasks in order and supplies the suitcase clock.
 */
#include "lifecycle/lifecycle.h"

#include "lifecycle/updater.h"

namespace velkin {

Lifecycle::Lifecycle(std::chrono::milliseconds installStepLimit, std::string updateManifest,
                     std::uint64_t restoreCeiling)
    : installStepLimit_(installStepLimit), updateManifest_(std::move(updateManifest)), restoreCeiling_(restoreCeiling) {}

Lifecycle::~Lifecycle() {
  // The flag goes up before the join, so tasks that poll stopping() can end early instead of being
  // waited for in full.
  stopping_ = true;
  tasks_.joinAll();
}

void Lifecycle::stopForExit(const std::string& appDataDir) {
  stopping_ = true;
  removeUpdateDownloads(updateDownloadFolder(appDataDir), update_.heldFile());
}

SystemTime Lifecycle::suitcaseNow() const {
  std::lock_guard lock(clockMu_);
  // The clock runs under clockMu_, so it must not call setSuitcaseClock itself.
  return suitcaseClock_ ? suitcaseClock_() : std::chrono::system_clock::now();
}

void Lifecycle::setSuitcaseClock(std::function<SystemTime()> now) {
  std::lock_guard lock(clockMu_);
  suitcaseClock_ = std::move(now);
}

}  // namespace velkin
