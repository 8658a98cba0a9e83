// The pairing of other devices with this desktop: one-time pairing tokens with their expiry, the
// paired-session token a paired device then uses in place of the session, and whether tailnet
// host names are allowed; beside them the one-time boot links of this computer's own user. One
// lock (private) guards all of it.
//
// A pairing token lives 15 minutes; at most eight are kept, the oldest giving way to a new one.
// A boot link's token lives one minute; at most sixteen are kept, likewise. A token counts as
// expired from its expiry time on; each works once.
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
  static constexpr std::size_t kMaxLiveBootLinks = 16;
  static constexpr Clock::duration kBootLinkLife = std::chrono::minutes(1);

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

  // A token for a boot link handed to another program (the default browser, a line on standard
  // output that other local users might read in time), so that the reusable boot token never
  // leaves the window: it opens a session once, within a minute.
  std::string mintBootLinkToken();
  // Drops expired boot-link tokens and, when `presented` matches a live one, that one too.
  bool takeBootLinkToken(const std::string& presented);

  void setTailnetAllowed(bool allowed);
  // True for a tailnet host name (isTailnetHostName) while tailnet hosts are allowed.
  bool isAllowedTailscaleHost(const std::string& host) const;

 private:
  using Expiries = std::map<std::string, Clock::time_point>;  // token -> expiry

  // The one-time token code both kinds share (under mu_).
  static std::string mintLocked(Expiries& tokens, Clock::time_point now, Clock::duration life, std::size_t cap);
  static bool takeLocked(Expiries& tokens, const std::string& presented, Clock::time_point now);

  Now now_;
  mutable std::mutex mu_;
  Expiries tokens_;
  Expiries bootLinks_;
  bool allowTailnet_ = false;
  std::string pairedSessionToken_;
};

}  // namespace velkin
