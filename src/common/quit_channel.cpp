#include "common/quit_channel.h"

namespace velkin {

bool QuitChannel::close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    closed_ = true;
  }
  cv_.notify_all();
  closing_.request_stop();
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
