/*
 * Runs the day service's checks around a chat turn and folds their answers into one TurnDecision.
 * Before a turn the order matters: the adult gate may stop it, the partner's words may then change
 * the scene permit, and only after that is the rhythm asked whether to defer. A stop or a deferral
 * returns early, so the hint documents are fetched only for a turn that will be answered now. The
 * remaining methods mostly supply the shared host, configuration and phone client to free
 * functions.
 */
#include "conversation/talk/day_service_turn_gate.h"

#include "common/config_store.h"
#include "common/text.h"
#include "common/tokens.h"
#include "conversation/sessions/current_session.h"
#include "conversation/talk/adult_intimacy_gate.h"
#include "conversation/talk/autonomy_rhythm.h"
#include "conversation/talk/day_hint_sentences.h"
#include "conversation/talk/ephemeral_turn_hint.h"
#include "conversation/talk/natural_intent.h"
#include "conversation/talk/rendered_reply.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kEvaluateLimit = 1800ms;
constexpr auto kReplyContextLimit = 1200ms;

// A stop always carries some text: a blank reply from the verdict is replaced by the fixed stop
// reply. No guidance is set.
TurnDecision stoppedTurn(const AdultGateVerdict& verdict) {
  TurnDecision decision;
  decision.stop = true;
  decision.stopReply = trimmed(verdict.stopReply);
  if (decision.stopReply.empty()) decision.stopReply = kAdultStopReply;
  decision.permitID = verdict.permitID;
  decision.legacyPayload = verdict.legacyPayload;
  return decision;
}

// Only the deferred document is filled in; the adult verdict's fields stay at their defaults.
TurnDecision deferredTurn(const Json& turnDecision) {
  TurnDecision decision;
  decision.deferred = deferredDocument(turnDecision);
  return decision;
}

}  // namespace

TurnDecision AutonomyTurnGate::evaluateAutonomyBeforeTalkWithID(const std::string& text, bool urgent,
                                                                const std::string& urgentMsgID) {
  const std::string message = trimmed(text);
  if (message.empty() || !phone_.dayServiceUp(kDayProbeLimit)) return {};

  AdultGateVerdict verdict = evaluateAdultIntimacyBeforeTalk(phone_, message, background_);
  if (verdict.stop) {
    // Blank guidance removes the hint file, so guidance from an earlier turn cannot reach a later
    // run.
    writeEphemeralTurnHint("");
    return stoppedTurn(verdict);
  }
  // Words that answered the scene permit change what the adult gate sees; a stop found now does
  // not end the turn (the partner's words were consent or resumption, not a stop).
  if (syncPartnerNaturalIntentBeforeTalk(phone_, message)) {
    // The whole verdict is replaced, so the guidance, permit and answer-now flag used below all
    // come from the second answer.
    verdict = evaluateAdultIntimacyBeforeTalk(phone_, message, background_);
  }

  const bool mailboxMessage = !trimSpace(urgentMsgID).empty();
  // Used twice: sent to the service as "urgent", and checked again on its answer. If the service
  // still says "DEFERRED_HOURS", the turn goes on and only the decision's guidance is used.
  const bool answerNow = urgent || mailboxMessage || verdict.answerNow;
  const PhoneReply rhythm = phone_.phonePostJSON(
      kAutonomyRhythmPath,
      Json{{"action", "evaluate_turn"}, {"user_text", message}, {"urgent", answerNow}, {"session_id", sessionID()}},
      kEvaluateLimit);
  std::string rhythmLine;
  // The decision points into rhythm, which therefore stays a named local while it is read. An
  // unusable reply leaves rhythmLine empty and the turn continues.
  if (const Json* turnDecision = rhythmTurnDecision(rhythm)) {
    if (defersReply(*turnDecision) && !answerNow) return deferredTurn(*turnDecision);
    rhythmLine = rhythmGuidance(*turnDecision);
  }

  TurnDecision decision;
  // The list holds views, one of them into the temporary hint string. That string lives until the
  // end of this statement, by which time joinGuidanceLines has copied the lines.
  decision.guidance = joinGuidanceLines({mailboxMessage ? kBusyReplyHint : std::string_view(), verdict.guidance,
                                         rhythmLine, buildEmotionalTensionTurnHint(phone_)});
  decision.adultContext = verdict.adultContext;
  decision.permitActive = verdict.permitActive;
  decision.permitID = verdict.permitID;
  decision.legacyPayload = verdict.legacyPayload;
  return decision;
}

void AutonomyTurnGate::writeEphemeralTurnHint(const std::string& guidance) {
  // The member hides the free function of the same name, so the namespace qualifier is needed to
  // reach it.
  velkin::writeEphemeralTurnHint(wsl_, config_.current(), guidance);
}

ReplyVerdict AutonomyTurnGate::validateRenderedAdultTurn(const std::string& reply, const std::string& upstreamStatus,
                                                         const std::string& permitID) {
  return velkin::validateRenderedAdultTurn(phone_, wsl_, config_.current(), reply, upstreamStatus, permitID);
}

void AutonomyTurnGate::recordAutonomyReplyContext(const std::string& reply) {
  const std::optional<ReplyContext> context = replyContextOf(reply);
  // The blank-reply test comes first, so such a reply costs no probe.
  if (!context || !phone_.dayServiceUp(kDayProbeLimit)) return;
  (void)phone_.phonePostJSON(kAutonomyRhythmPath,
                             Json{{"action", "record_turn_context"},
                                  {"topic_label", context->topicLabel},
                                  {"reason", context->reason},
                                  {"owner", "subject"},
                                  {"hold_thread", context->holdThread},
                                  {"session_id", sessionID()},
                                  {"turn_id", "turn-" + mustRandomHex(8)}},
                             kReplyContextLimit);
}

void AutonomyTurnGate::notifyAdultDisconnectAsync(const std::string& permitID) {
  // The call itself runs on the calling thread; a caller that must not wait has to supply the
  // background task.
  notifyAdultDisconnect(phone_, permitID);
}

std::string AutonomyTurnGate::sessionID() const {
  // An unset source is tested first, because calling an empty std::function throws. An empty id
  // also falls back to the default session.
  std::string id = session_ ? session_() : "";
  return id.empty() ? std::string(kDefaultSessionID) : id;
}

}  // namespace velkin
