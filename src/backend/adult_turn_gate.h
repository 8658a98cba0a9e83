// The chat routes' turn gate while the companion's own rhythm is not asked before a turn: the
// adult-intimacy gate (backend/adult_intimacy_gate.h) alone decides.
//
// From the adult gate's verdict the turn takes the stop and its reply, the guidance, the permit id
// and whether the permit is active (the disconnect notice needs it). It never takes the adult
// context, so no reply is held for validation. A stop removes the hint of an earlier turn, since
// the stopped turn runs nothing that would read or replace it. The turn hint is the chat routes'
// (backend/turn_hint.h), replies are judged as when the day service cannot judge them
// (offlineAdultTurnVerdict), no reply context is recorded, and the disconnect notice is the adult
// gate's own (the chat routes run it on a background task already). Safe to call from several
// threads at once.
#pragma once

#include "backend/adult_gate.h"
#include "backend/turn_gate.h"
#include "common/task_group.h"

#include <string>

namespace velkin {

class ConfigStore;
class PhoneClient;
class WslHost;

// The turn decision an adult gate verdict makes on its own.
TurnDecision turnDecisionFromAdultVerdict(const AdultGateVerdict& verdict);

class AdultTurnGate final : public TurnGate {
 public:
  AdultTurnGate(WslHost& wsl, const ConfigStore& config, PhoneClient& phone)
      : wsl_(wsl), config_(config), phone_(phone) {}

  TurnDecision evaluateAutonomyBeforeTalkWithID(const std::string& text, bool urgent,
                                                const std::string& urgentMsgID) override;
  void writeEphemeralTurnHint(const std::string& guidance) override;
  ReplyVerdict validateRenderedAdultTurn(const std::string& reply, const std::string& upstreamStatus,
                                         const std::string&) override {
    return offlineAdultTurnVerdict(reply, upstreamStatus);
  }
  void recordAutonomyReplyContext(const std::string&) override {}
  void notifyAdultDisconnectAsync(const std::string& permitID) override;

 private:
  int dayPort() const;

  WslHost& wsl_;
  const ConfigStore& config_;
  PhoneClient& phone_;
  TaskGroup background_;  // a refused stop's one retry; last: joined before the rest goes
};

}  // namespace velkin
