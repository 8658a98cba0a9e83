/*
 * Passes each chat turn to the adult gate's functions, adding the day service's port and the
 * current settings, and reduces the verdict to a turn decision.
 */
#include "backend/adult_turn_gate.h"

#include "backend/adult_intimacy_gate.h"
#include "backend/turn_hint.h"
#include "common/config_store.h"

namespace velkin {

TurnDecision turnDecisionFromAdultVerdict(const AdultGateVerdict& verdict) {
  TurnDecision decision;
  decision.stop = verdict.stop;
  decision.stopReply = verdict.stopReply;
  decision.guidance = verdict.guidance;
  decision.permitID = verdict.permitID;
  decision.permitActive = verdict.permitActive;
  return decision;
}

TurnDecision AdultTurnGate::evaluateAutonomyBeforeTalkWithID(const std::string& text, bool, const std::string&) {
  const AdultGateVerdict verdict = evaluateAdultIntimacyBeforeTalk(phone_, dayPort(), text, background_);
  if (verdict.stop) writeEphemeralTurnHint("");
  return turnDecisionFromAdultVerdict(verdict);
}

void AdultTurnGate::writeEphemeralTurnHint(const std::string& guidance) {
  // The qualifier is needed: inside the class the member of the same name hides the free function.
  velkin::writeEphemeralTurnHint(wsl_, config_.current(), guidance);
}

void AdultTurnGate::notifyAdultDisconnectAsync(const std::string& permitID) {
  notifyAdultDisconnect(phone_, dayPort(), permitID);
}

// Read anew at each call, so a changed port counts from the next turn.
int AdultTurnGate::dayPort() const { return config_.current().dayPort; }

}  // namespace velkin
