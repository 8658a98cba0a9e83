#pragma once
// Polls `done` every `step` until it holds or `limit` has passed; returns whether it held.

#include <chrono>
#include <functional>
#include <thread>

namespace velkin {

inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit,
                    std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace velkin
