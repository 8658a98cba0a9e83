// Short-lived tokens that work once: minted as 64 lower-case hex digits, compared in constant
// time, deleted when used, purged when expired, and capped (minting past the cap drops the
// oldest). Safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace velkin {

class OneTimeTokens {
 public:
  using Clock = std::chrono::steady_clock;

  OneTimeTokens(std::chrono::seconds life, std::size_t cap) : life_(life), cap_(cap) {}

  std::string mint();
  // True when presented is a live token; it is used up then.
  bool take(std::string_view presented);
  std::size_t live() const;

 private:
  void purgeLocked(Clock::time_point now);

  const std::chrono::seconds life_;
  const std::size_t cap_;
  mutable std::mutex mu_;
  std::map<std::string, Clock::time_point> tokens_;  // token -> expiry
};

}  // namespace velkin
