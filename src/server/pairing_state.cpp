/*
 * Holds two token maps, for pairing and for boot links, that differ only in life and cap;
 * mintLocked and takeLocked do the work for both. Methods that need the time read now_ before they
 * lock mu_, so the time source never runs under the lock. The paired-session token and the tailnet
 * allowance share that mutex but do not expire.
 */
#include "server/pairing_state.h"

#include "common/text.h"
#include "common/tokens.h"
#include "server/security_chain.h"

#include <algorithm>

namespace velkin {

PairingState::PairingState(Now now) : now_(std::move(now)), pairedSessionToken_(mustRandomHex(32)) {}

namespace {

void dropExpired(std::map<std::string, PairingState::Clock::time_point>& tokens, PairingState::Clock::time_point now) {
  std::erase_if(tokens, [now](const auto& entry) { return !(entry.second > now); });
}

}  // namespace

std::string PairingState::mintLocked(Expiries& tokens, Clock::time_point now, Clock::duration life, std::size_t cap) {
  std::string token = mustRandomHex(32);
  dropExpired(tokens, now);
  // With eight live pairing tokens and a cap of eight, one goes and the new one makes eight again.
  // Tokens in one map share one life, so the earliest expiry marks the oldest.
  while (!tokens.empty() && tokens.size() >= cap) {
    const auto oldest = std::min_element(tokens.begin(), tokens.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    tokens.erase(oldest);
  }
  tokens[token] = now + life;
  return token;
}

bool PairingState::takeLocked(Expiries& tokens, const std::string& presented, Clock::time_point now) {
  bool matched = false;
  // Runs on after a hit, so all expired entries go in the same pass; erase returns the next
  // iterator, which keeps the walk valid.
  for (auto it = tokens.begin(); it != tokens.end();) {
    const bool expired = !(it->second > now);
    const bool hit = !expired && !presented.empty() && constantTimeEq(it->first, presented);
    if (hit) matched = true;
    it = (expired || hit) ? tokens.erase(it) : std::next(it);
  }
  return matched;
}

PairingState::Minted PairingState::mintPairToken(std::optional<bool> allowTailnet) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  std::string token = mintLocked(tokens_, now, kTokenLife, kMaxLiveTokens);
  // Changed under the same lock as the mint, so the returned flag is the one in force at that
  // moment.
  if (allowTailnet) allowTailnet_ = *allowTailnet;
  return {std::move(token), allowTailnet_};
}

bool PairingState::takePairToken(const std::string& presented) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  return takeLocked(tokens_, presented, now);
}

std::string PairingState::mintBootLinkToken() {
  const auto now = now_();
  std::lock_guard lock(mu_);
  return mintLocked(bootLinks_, now, kBootLinkLife, kMaxLiveBootLinks);
}

bool PairingState::takeBootLinkToken(const std::string& presented) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  return takeLocked(bootLinks_, presented, now);
}

PairingState::AccessStatus PairingState::accessStatus() const {
  const auto now = now_();
  std::lock_guard lock(mu_);
  AccessStatus status;
  // This const method does not purge, so expired entries still in the map must be left out of the
  // count.
  status.liveTokens = static_cast<std::size_t>(
      std::count_if(tokens_.begin(), tokens_.end(), [now](const auto& entry) { return entry.second > now; }));
  status.tailnetAllowed = allowTailnet_;
  return status;
}

std::string PairingState::ensurePairedSessionToken() {
  std::lock_guard lock(mu_);
  // Test and replacement share one lock, so two callers at once get the same new token.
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
  // Only the flag needs the lock; the name test works on the caller's string.
  return isTailnetHostName(host);
}

}  // namespace velkin
