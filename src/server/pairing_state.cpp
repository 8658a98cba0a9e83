#include "server/pairing_state.h"

#include "common/text.h"
#include "common/tokens.h"
#include "server/security_chain.h"

#include <algorithm>

namespace velkin {

PairingState::PairingState(Now now) : now_(std::move(now)), pairedSessionToken_(mustRandomHex(32)) {}

void PairingState::dropExpiredLocked(Clock::time_point now) {
  std::erase_if(tokens_, [now](const auto& entry) { return !(entry.second > now); });
}

PairingState::Minted PairingState::mintPairToken(std::optional<bool> allowTailnet) {
  std::string token = mustRandomHex(32);
  const auto now = now_();
  std::lock_guard lock(mu_);
  dropExpiredLocked(now);
  while (tokens_.size() >= kMaxLiveTokens) {
    const auto oldest = std::min_element(tokens_.begin(), tokens_.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    tokens_.erase(oldest);
  }
  tokens_[token] = now + kTokenLife;
  if (allowTailnet) allowTailnet_ = *allowTailnet;
  return {std::move(token), allowTailnet_};
}

bool PairingState::takePairToken(const std::string& presented) {
  const auto now = now_();
  bool matched = false;
  std::lock_guard lock(mu_);
  for (auto it = tokens_.begin(); it != tokens_.end();) {
    const bool expired = !(it->second > now);
    const bool hit = !expired && !presented.empty() && constantTimeEq(it->first, presented);
    if (hit) matched = true;
    it = (expired || hit) ? tokens_.erase(it) : std::next(it);
  }
  return matched;
}

PairingState::AccessStatus PairingState::accessStatus() const {
  const auto now = now_();
  std::lock_guard lock(mu_);
  AccessStatus status;
  status.liveTokens = static_cast<std::size_t>(
      std::count_if(tokens_.begin(), tokens_.end(), [now](const auto& entry) { return entry.second > now; }));
  status.tailnetAllowed = allowTailnet_;
  return status;
}

std::string PairingState::ensurePairedSessionToken() {
  std::lock_guard lock(mu_);
  if (trimSpace(pairedSessionToken_).empty()) pairedSessionToken_ = mustRandomHex(32);
  return pairedSessionToken_;
}

std::string PairingState::pairedTokenValue() const {
  std::lock_guard lock(mu_);
  return trimmed(pairedSessionToken_);
}

void PairingState::setTailnetAllowed(bool allowed) {
  std::lock_guard lock(mu_);
  allowTailnet_ = allowed;
}

bool PairingState::isAllowedTailscaleHost(const std::string& host) const {
  {
    std::lock_guard lock(mu_);
    if (!allowTailnet_) return false;
  }
  return isTailnetHostName(host);
}

}  // namespace velkin
