// The quit channel: a signal that is only ever closed, once, by whoever quits first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velkin {

class QuitChannel {
 public:
  // Closes the channel; later calls do nothing. Returns true for the call that closed it.
  bool close();
  bool closed() const;
  void wait() const;
  // True when closed within the time.
  bool waitFor(std::chrono::milliseconds d) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool closed_ = false;
};

}  // namespace velkin
