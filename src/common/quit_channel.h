// The quit channel: a signal that is only ever closed, once, by whoever quits first. Waiters
// sleep until it closes (or their own time or stop token ends the wait); nothing polls it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace velkin {

class QuitChannel {
 public:
  // Closes the channel; later calls do nothing. Returns true for the call that closed it.
  bool close();
  bool closed() const;
  void wait() const;
  // True when closed within the time.
  bool waitFor(std::chrono::milliseconds d) const;
  // True when closed within the time; returns early, false, once stop is requested.
  bool waitFor(std::stop_token stop, std::chrono::milliseconds d) const;
  // Requested when the channel closes: a waiter on a condition variable of its own (a
  // std::condition_variable_any) wakes with it.
  std::stop_token token() const { return closing_.get_token(); }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable_any cv_;
  std::stop_source closing_;
  bool closed_ = false;
};

}  // namespace velkin
