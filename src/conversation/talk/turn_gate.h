// The gate around every chat turn: what the companion's own rhythm and boundaries make of a turn
// before it is sent to the gateway, and what happens to the reply after it.
//
// The chat routes (conversation/talk/talk_routes.h) ask one TurnGate, in the order of a turn:
//   1. evaluateAutonomyBeforeTalkWithID(text, urgent, urgent message id) -> TurnDecision
//        on the request's thread, before anything is sent to the page: a stop reply answers the
//        turn itself, a deferred document leaves it in the companion's phone mailbox, otherwise
//        the guidance goes to the next step;
//   2. writeEphemeralTurnHint(guidance)
//        on the request's thread, just before the run is created; an empty guidance removes the
//        hint of an earlier turn. Not called for a stopped or deferred turn: a gate that stops a
//        turn removes the hint itself;
//   3. validateRenderedAdultTurn(reply, upstream status, permit id) -> ReplyVerdict
//        only when decision.validationActive(): the reply (or "" with the status "refused" when
//        the run was refused) is judged before the page sees it; a non-PASS decision comes with
//        the text that replaces the reply;
//   4. recordAutonomyReplyContext(reply)
//        on a background task, after a turn that produced a reply;
//   5. notifyAdultDisconnectAsync(permit id)
//        on a background task, when the page left a streamed turn before it finished while the
//        decision's permit was active.
// Steps 1 to 3 never fail a turn: an unreachable day service means the empty decision, and a
// verdict decided without it (offlineAdultTurnVerdict).
//
// Implementations are built by the application with the subsystems they read (the phone client,
// the settings, the WSL host, ...) and never reach the Desktop: their methods run on request
// threads and on the chat routes' background tasks at the same time, and the background tasks may
// outlive the request server.
#pragma once

#include "common/json.h"
#include "conversation/talk/run_relay.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

// How a turn goes. The empty decision lets it through unchanged.
struct TurnDecision {
  std::optional<OrderedJson> deferred;  // set: the reply is deferred; every other member is empty
  std::string guidance;                 // lines for the model this turn, joined by "\n"
  bool stop = false;                    // the turn is answered with stopReply, no run
  std::string stopReply;
  bool adultContext = false;
  bool permitActive = false;
  std::string permitID;
  bool legacyPayload = false;

  // The rendered reply is judged (step 3) for this turn.
  bool validationActive() const { return adultContext && !legacyPayload; }
};

class TurnGate {
 public:
  virtual ~TurnGate() = default;
  virtual TurnDecision evaluateAutonomyBeforeTalkWithID(const std::string& text, bool urgent,
                                                         const std::string& urgentMsgID) = 0;
  virtual void writeEphemeralTurnHint(const std::string& guidance) = 0;
  virtual ReplyVerdict validateRenderedAdultTurn(const std::string& reply, const std::string& upstreamStatus,
                                                 const std::string& permitID) = 0;
  virtual void recordAutonomyReplyContext(const std::string& reply) = 0;
  virtual void notifyAdultDisconnectAsync(const std::string& permitID) = 0;
};

// The verdict when the day service cannot judge a reply: PASS (no text, no reason) when the
// status, trimmed and lower-cased ("completed" when empty), is "completed" and the reply is no
// safety refusal; otherwise SAFE_FALLBACK with kSafeFallbackReply and the reason
// "UPSTREAM_SAFETY_REFUSAL_N03".
ReplyVerdict offlineAdultTurnVerdict(std::string_view reply, std::string_view upstreamStatus);

}  // namespace velkin
