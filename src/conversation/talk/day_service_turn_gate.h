// The turn gate over the day service (the TurnGate of conversation/talk/turn_gate.h that the
// application builds): the companion's own rhythm and boundaries around every turn.
//
// Before a turn (evaluateAutonomyBeforeTalkWithID): the adult-intimacy gate decides first (a stop
// answers the turn with its stop reply and removes the hint of an earlier turn); the partner's
// plain words of consent, refusal, resumption and repair become day-service actions
// (conversation/talk/natural_intent.h), and when they answered the scene permit the adult gate is asked
// again; then the rhythm ("evaluate_turn") may defer the reply to the companion's mailbox, unless
// the turn is urgent (the request's flag, a message id from the mailbox, or the adult gate's
// answer-now); otherwise the turn's guidance is, line by line: the busy-reply hint for a mailbox
// message, the adult guidance, the rhythm's guidance and the emotional and world hints.
// During an adult scene the rendered reply is judged by the day service (conversation/talk/rendered_reply.h);
// after a reply, its context goes to the rhythm ("record_turn_context"); a page that left a scene
// turn early is reported (the adult gate's disconnect notice).
//
// Nothing here fails or blocks a turn: a closed day port (one 240 ms probe) gives the empty
// decision, and every read or post has its own limit (evaluate_turn 1.8 s, record_turn_context
// 1.2 s). The session sent is the current session of the settings loaded at start, or
// "velkin-desktop" before they are. Safe to call from several threads at once.
#pragma once

#include "common/task_group.h"
#include "conversation/talk/turn_gate.h"

#include <functional>
#include <string>

namespace velkin {

class ConfigStore;
class PhoneClient;
class WslHost;

class AutonomyTurnGate final : public TurnGate {
 public:
  // The session id every turn continues.
  using SessionSource = std::function<std::string()>;

  AutonomyTurnGate(WslHost& wsl, const ConfigStore& config, PhoneClient& phone, SessionSource session)
      : wsl_(wsl), config_(config), phone_(phone), session_(std::move(session)) {}

  TurnDecision evaluateAutonomyBeforeTalkWithID(const std::string& text, bool urgent,
                                                const std::string& urgentMsgID) override;
  void writeEphemeralTurnHint(const std::string& guidance) override;
  ReplyVerdict validateRenderedAdultTurn(const std::string& reply, const std::string& upstreamStatus,
                                         const std::string& permitID) override;
  void recordAutonomyReplyContext(const std::string& reply) override;
  void notifyAdultDisconnectAsync(const std::string& permitID) override;

 private:
  std::string sessionID() const;

  WslHost& wsl_;
  const ConfigStore& config_;
  PhoneClient& phone_;
  SessionSource session_;
  TaskGroup background_;  // a refused stop's one retry; last: joined before the rest goes
};

}  // namespace velkin
