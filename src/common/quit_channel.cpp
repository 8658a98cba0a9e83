#include "common/quit_channel.h"

namespace velkin {

// All of it under the lock: whoever reads the channel closed may end it at once (a test's
// desktop goes when its wait for the quit returns), so nothing of it is touched after the unlock.
// The token's callbacks (a waiter's condition of its own) never take this lock.
bool QuitChannel::close() {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  closed_ = true;
  closing_.request_stop();
  cv_.notify_all();
  return true;
}

bool QuitChannel::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void QuitChannel::wait() const {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return closed_; });
}

bool QuitChannel::waitFor(std::chrono::milliseconds d) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, d, [this] { return closed_; });
}

bool QuitChannel::waitFor(std::stop_token stop, std::chrono::milliseconds d) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, stop, d, [this] { return closed_; });
}

}  // namespace velkin
