/*
 * Keeps a map from token to expiry under one mutex; minting and taking both purge it first, so an
 * expired token can neither match nor count towards the cap.
 */
#include "server/one_time_tokens.h"

#include "common/tokens.h"

#include <algorithm>

namespace velkin {

void OneTimeTokens::purgeLocked(Clock::time_point now) {
  std::erase_if(tokens_, [now](const auto& entry) { return !(entry.second > now); });
}

std::string OneTimeTokens::mint() {
  std::string token = mustRandomHex(32);
  const auto now = Clock::now();
  std::lock_guard lock(mu_);
  purgeLocked(now);
  // The empty() test ends the loop when cap_ is 0, where min_element would yield end() and erasing
  // that is undefined.
  while (!tokens_.empty() && tokens_.size() >= cap_) {
    tokens_.erase(std::min_element(tokens_.begin(), tokens_.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  tokens_[token] = now + life_;
  return token;
}

bool OneTimeTokens::take(std::string_view presented) {
  const auto now = Clock::now();
  std::lock_guard lock(mu_);
  purgeLocked(now);
  if (presented.empty()) return false;
  // Walks the entries instead of calling find(), whose ordering compare would stop at the first
  // differing byte.
  for (auto it = tokens_.begin(); it != tokens_.end(); ++it) {
    if (constantTimeEq(it->first, presented)) {
      tokens_.erase(it);
      return true;
    }
  }
  return false;
}

std::size_t OneTimeTokens::live() const {
  const auto now = Clock::now();
  std::lock_guard lock(mu_);
  return static_cast<std::size_t>(std::count_if(tokens_.begin(), tokens_.end(), [now](const auto& e) { return e.second > now; }));
}

}  // namespace velkin
