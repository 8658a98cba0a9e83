// The pairing of other devices with this desktop: one-time pairing tokens with their expiry, the
// paired-session token a paired device then uses in place of the session, and whether tailnet
// host names are allowed. One lock (private) guards all of it.
//
// A pairing token lives 15 minutes; at most eight are kept, the oldest giving way to a new one.
// A token counts as expired from its expiry time on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velkin {

class PairingState {
 public:
  using Clock = std::chrono::steady_clock;
  // The time source; tests pass their own.
  using Now = std::function<Clock::time_point()>;

  static constexpr std::size_t kMaxLiveTokens = 8;
  static constexpr Clock::duration kTokenLife = std::chrono::minutes(15);

  explicit PairingState(Now now = Clock::now);
  PairingState(const PairingState&) = delete;
  PairingState& operator=(const PairingState&) = delete;

  struct Minted {
    std::string token;
    bool tailnetAllowed = false;  // the allowance after minting
  };
  // A new pairing token (expired ones are dropped first, then the oldest while eight are kept);
  // a given allowTailnet replaces the tailnet allowance.
  Minted mintPairToken(std::optional<bool> allowTailnet);
  // Drops expired tokens and, when `presented` matches a live one, that one too. True on a match.
  bool takePairToken(const std::string& presented);

  struct AccessStatus {
    std::size_t liveTokens = 0;
    bool tailnetAllowed = false;
  };
  AccessStatus accessStatus() const;

  // The paired-session token (64 hex digits, made at construction); a blank one is replaced.
  std::string ensurePairedSessionToken();
  // The paired-session token, trimmed.
  std::string pairedTokenValue() const;

  void setTailnetAllowed(bool allowed);
  // True for a tailnet host name (isTailnetHostName) while tailnet hosts are allowed.
  bool isAllowedTailscaleHost(const std::string& host) const;

 private:
  void dropExpiredLocked(Clock::time_point now);

  Now now_;
  mutable std::mutex mu_;
  std::map<std::string, Clock::time_point> tokens_;  // token -> expiry
  bool allowTailnet_ = false;
  std::string pairedSessionToken_;
};

}  // namespace velkin
