/*
 * Carries a chat turn from an HTTP request through the turn gate to a gateway run and back, either
 * as one blocking JSON reply or as server-sent events, and passes stop requests on. Both turn
 * routes share readTurn and beginTurn, then act on the TurnDecision: a stop or a deferral is
 * answered without a run, otherwise the hint is written, the key read and the run created. When
 * validation is active, the gate judges the reply before it is shown. Background tasks outlive the
 * request, so they copy the turn's values and hold only long-lived services by reference.
 */
#include "conversation/talk/talk_routes.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/text.h"
#include "conversation/gateway/gateway_key.h"
#include "conversation/sessions/current_session.h"
#include "conversation/talk/chat_turns.h"
#include "conversation/talk/reply_text.h"
#include "conversation/talk/run_client.h"
#include "conversation/talk/run_relay.h"
#include "conversation/talk/talk_records.h"
#include "conversation/talk/turn_gate.h"
#include "conversation/talk/urgent_mailbox.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

#include <chrono>

namespace velkin {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The longest a blocking turn waits for its run; the streamed route does not use it.
constexpr auto kRunWait = 240s;
constexpr std::string_view kKeyFailure = "读不到通道密钥：";
constexpr std::string_view kSubmitFailure = "提交失败：";

// One turn as the routes read it from the request.
struct Turn {
  TalkReq req;
  std::string text;      // trimmed
  std::string urgentID;  // the resolved urgent message id
  bool urgent = false;
};

// Reads the turn; a body that does not decode or a blank text is answered 400 "EMPTY_TEXT".
bool readTurn(const Request& r, ReplyWriter& w, Turn& turn) {
  RecordFields fields;
  bindFields(fields, turn.req);
  // The text is looked at only when decoding succeeded, and both failures give the same answer, so
  // the page cannot tell broken JSON from a blank message.
  if (!decodeFirstJSONValue(w, r, kTalkBodyCap, fields) || trimSpace(turn.req.text).empty()) {
    writeJSON(w, 400, Json{{"ok", false}, {"reason", "EMPTY_TEXT"}});
    return false;
  }
  turn.text = trimmed(turn.req.text);
  turn.urgentID = turn.req.resolvedUrgentMessageID();
  turn.urgent = turn.req.isUrgent();
  return true;
}

// The start of every turn: the arrival notice (in the background), then the gate's decision.
TurnDecision beginTurn(Desktop& desk, const Turn& turn) {
  PhoneClient& phone = desk.phone();
  // The urgent flag is copied because the task may run after the Turn is gone; the phone client is
  // held by reference and must outlive the task.
  desk.chat().inBackground("talk.partner-arrive", [&phone, urgent = turn.urgent] {
    notifyPartnerArriveAsync(phone, urgent);
  });
  // The gate runs on the calling thread and its answer is awaited, unlike the arrival notice
  // above, so the two have no fixed order.
  return desk.chat().gate().evaluateAutonomyBeforeTalkWithID(turn.text, turn.urgent, turn.urgentID);
}

Json runBody(Desktop& desk, const Turn& turn) {
  return Json{{"channel_mode", turn.req.channelMode}, {"input", turn.text}, {"session_id", turnSessionID(desk)}};
}

// steady_clock keeps the duration right when the system's wall clock is set during a turn.
std::int64_t millisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The text that replaces a judged reply: the verdict's own, else the safe fallback sentence.
std::string replacementOf(const ReplyVerdict& verdict) {
  std::string text = trimmed(verdict.replacement);
  return text.empty() ? std::string(kSafeFallbackReply) : text;
}

// Case and outer blanks do not matter, so "SAFE_FALLBACK" from offlineAdultTurnVerdict counts. Any
// other decision, "PASS" or an unknown word alike, leaves the reply as it is.
bool replacesReply(const ReplyVerdict& verdict) {
  const std::string decision = toLowerASCII(trimSpace(verdict.decision));
  return decision == "rewrite" || decision == "terminate" || decision == "safe_fallback";
}

// Takes the reply by value so that the task owns its text; the gate is captured by reference and
// has to live until the task has run.
void recordReplyContextLater(Desktop& desk, std::string reply) {
  TurnGate& gate = desk.chat().gate();
  desk.chat().inBackground("talk.reply-context",
                           [&gate, reply = std::move(reply)] { gate.recordAutonomyReplyContext(reply); });
}

// Runs on the caller's thread, so the day service's time limits add to the turn. urgentID may be
// empty, in which case the pending message is looked up by the turn's text.
void clearUrgentMessage(Desktop& desk, const Turn& turn) {
  if (!turn.urgent) return;
  consumeUrgentPendingMessage(desk.phone(), turn.urgentID, turn.text);
}

// ---- /api/talk ----

void writeTalkResp(ReplyWriter& w, const TalkResp& resp) { writeJSON(w, 200, talkRespJson(resp)); }

// The finished reply of a blocking turn whose run was created.
void finishBlockingRun(Desktop& desk, ReplyWriter& w, const Turn& turn, const TurnDecision& decision,
                       const std::string& runID, const RunWait& waited, std::int64_t tookMs) {
  TurnGate& gate = desk.chat().gate();
  if (waited.error) {
    // A failed run counts as a refusal whatever its text says. A cancelled, timed-out or unknown
    // one does so only when its output or error reads like a refusal.
    if (decision.validationActive() &&
        (looksLikeUpstreamSafetyRefusal(waited.output, *waited.error) || waited.status == "failed")) {
      // The gate is told "refused", not the run's own status, and only the verdict's text is used.
      // The page thus gets a completed turn with a replacement, while the urgent message stays and
      // no context is recorded.
      const std::string text = replacementOf(gate.validateRenderedAdultTurn(waited.output, "refused", decision.permitID));
      writeTalkResp(w, {.ok = true, .status = "completed", .runID = runID, .output = text, .tookMs = tookMs});
      return;
    }
    writeTalkResp(w, {.ok = false, .status = waited.status, .runID = runID, .reason = shortErr(*waited.error),
                      .tookMs = tookMs});
    return;
  }
  std::string output = waited.output;
  if (decision.validationActive()) {
    const ReplyVerdict verdict = gate.validateRenderedAdultTurn(output, "completed", decision.permitID);
    // The output changes only for a replacing decision; text that comes with any other verdict is
    // ignored.
    if (replacesReply(verdict)) output = replacementOf(verdict);
  }
  // Reached only when the run ended without an error, so a failed turn keeps its mailbox message.
  // An empty output still clears it.
  clearUrgentMessage(desk, turn);
  if (!trimSpace(output).empty()) {
    // The tail is cut before recording, so the gate remembers the same text that the page is
    // given.
    output = stripPiggybackChalkTail(output).first;
    recordReplyContextLater(desk, output);
  }
  writeTalkResp(w, {.ok = true, .status = "completed", .runID = runID, .output = output, .tookMs = tookMs});
}

// Once the turn has been read, each outcome is sent with HTTP 200; the page has to look at "ok"
// and "status" to tell them apart.
void handleTalk(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  Turn turn;
  if (!readTurn(r, w, turn)) return;
  const TurnDecision decision = beginTurn(desk, turn);
  if (decision.stop) {
    // Built by hand, so "run_id", "reason" and "took_ms" are absent here, unlike in the bodies
    // from writeTalkResp.
    OrderedJson stopped = OrderedJson::object();
    stopped["ok"] = true;
    stopped["status"] = "completed";
    stopped["stop_triggered"] = true;
    stopped["aftercare"] = true;
    stopped["reply"] = decision.stopReply;
    stopped["output"] = decision.stopReply;
    writeJSON(w, 200, stopped);
    return;
  }
  if (decision.deferred) {
    writeTalkResp(w, {.ok = true, .status = "deferred", .deferred = decision.deferred});
    return;
  }
  TurnGate& gate = desk.chat().gate();
  gate.writeEphemeralTurnHint(decision.guidance);
  // One copy of the settings serves both the key and the port, so a change of settings during the
  // turn cannot mix old and new values.
  const Config cfg = desk.config().current();
  const Result<std::string> key = APIKey(desk.wsl(), cfg);
  if (!key.ok()) {
    writeTalkResp(w, {.ok = false, .reason = std::string(kKeyFailure) + shortErr(key.error())});
    return;
  }
  // The clock starts after the gate and the key lookup, so took_ms covers the run's creation and
  // the wait for it, not the whole request.
  const auto start = Clock::now();
  const std::string base = gatewayBaseURL(cfg.port);
  const Result<std::string> runID = postRunWithChannel(base, *key, runBody(desk, turn), turn.req.channelMode);
  if (!runID.ok()) {
    // No run exists yet and so there is no output; only the creation error can show a refusal. The
    // answer then carries an empty run_id.
    if (decision.validationActive() && looksLikeUpstreamSafetyRefusal("", runID.error())) {
      const std::string text = replacementOf(gate.validateRenderedAdultTurn("", "refused", decision.permitID));
      writeTalkResp(w, {.ok = true, .status = "completed", .output = text, .tookMs = millisSince(start)});
      return;
    }
    writeTalkResp(w, {.ok = false, .reason = std::string(kSubmitFailure) + shortErr(runID.error())});
    return;
  }
  const RunWait waited = waitRun(base, *key, *runID, kRunWait);
  finishBlockingRun(desk, w, turn, decision, *runID, waited, millisSince(start));
}

// ---- /api/talk/stream ----

OrderedJson frame(std::string_view event) {
  // The event name goes in first and, as insertion order is kept, leads each frame.
  OrderedJson f = OrderedJson::object();
  f["event"] = event;
  return f;
}

// The producer of one streamed turn, run after the handler has returned, on the same worker.
class StreamedTurn {
 public:
  // Keeps references only. The turn and the decision belong to the stream's producer, which must
  // stay alive until run() returns.
  StreamedTurn(Desktop& desk, const Turn& turn, const TurnDecision& decision, StreamSink& page)
      : desk_(desk), turn_(turn), decision_(decision), page_(page), gate_(desk.chat().gate()) {}

  void run() {
    relayTurn();
    // A page that left mid-turn during a scene: the day service is told (in the background).
    if (!finished_ && decision_.permitActive && page_.clientGone()) {
      // The permit id is copied because this object is destroyed as soon as run() returns,
      // possibly before the task starts.
      desk_.chat().inBackground("talk.adult-disconnect", [&gate = gate_, permit = decision_.permitID] {
        gate.notifyAdultDisconnectAsync(permit);
      });
    }
  }

 private:
  // Each way out either goes through finishWith or relayRun, or returns because the page has gone.
  // That last one leaves finished_ false, which is what run() tests.
  void relayTurn() {
    if (decision_.stop) return finishWith(gateStopFrames());
    if (decision_.deferred) {
      OrderedJson deferred = frame("run.deferred");
      deferred["status"] = "deferred";
      deferred["deferred"] = *decision_.deferred;
      return finishWith({deferred});
    }
    gate_.writeEphemeralTurnHint(decision_.guidance);
    const Config cfg = desk_.config().current();
    const Result<std::string> key = APIKey(desk_.wsl(), cfg);
    if (!key.ok()) return finishWith({failedFrame(std::string(kKeyFailure) + shortErr(key.error()))});
    const auto start = Clock::now();
    const std::string base = gatewayBaseURL(cfg.port);
    const Result<std::string> runID = postRunWithChannel(base, *key, runBody(desk_, turn_), turn_.req.channelMode);
    if (!runID.ok()) {
      // Checked before the refusal is judged: nobody is left to read a replacement, and finished_
      // has to stay false for the disconnect notice.
      if (page_.clientGone()) return;
      if (decision_.validationActive() && looksLikeUpstreamSafetyRefusal("", runID.error())) {
        return finishWith(refusedCreationFrames(start));
      }
      return finishWith({failedFrame(std::string(kSubmitFailure) + shortErr(runID.error()))});
    }
    relayRun(base, *key, *runID, start);
  }

  void relayRun(const std::string& base, const std::string& key, const std::string& runID, Clock::time_point start) {
    // Stays empty when validation is off; the same condition is passed to the relay as a flag, and
    // the two must agree.
    ReplyValidator validator;
    if (decision_.validationActive()) {
      // Captures this, so the relay must not keep the validator beyond the life of this object.
      validator = [this](const std::string& text, const std::string& status) {
        return gate_.validateRenderedAdultTurn(text, status, decision_.permitID);
      };
    }
    const RelayResult relayed =
        streamRunEventsBuffered(page_, base, key, runID, decision_.validationActive(), start, validator);
    // Comes before everything below: a page that left, even with its run completed, keeps its
    // urgent message, records no context and still counts as unfinished in run().
    if (page_.clientGone()) return;
    finished_ = true;
    // Only a run that completed has answered the mailbox message; after a failed, cancelled or
    // timed-out run the message stays with the companion.
    if (relayed.status == "completed") clearUrgentMessage(desk_, turn_);
    // Depends on the text alone, not on the status, so a run that ended badly after producing text
    // still leaves its context.
    if (!trimSpace(relayed.text).empty()) recordReplyContextLater(desk_, relayed.text);
  }

  // Gives the page the event sequence of an ordinary run, with the whole stop reply in a single
  // delta, so a stop needs no gateway run.
  std::vector<OrderedJson> gateStopFrames() const {
    OrderedJson started = frame("run.started");
    started["stop_triggered"] = true;
    started["aftercare"] = true;
    OrderedJson delta = frame("message.delta");
    delta["delta"] = decision_.stopReply;
    OrderedJson done = frame("run.completed");
    done["status"] = "completed";
    done["output"] = decision_.stopReply;
    done["reply"] = decision_.stopReply;
    done["stop_triggered"] = true;
    done["aftercare"] = true;
    return {started, delta, done};
  }

  std::vector<OrderedJson> refusedCreationFrames(Clock::time_point start) {
    // Judged before any frame is built, so the page sees only the replacement. The empty reply and
    // "refused" match what the blocking route passes for a refused creation.
    const std::string text = replacementOf(gate_.validateRenderedAdultTurn("", "refused", decision_.permitID));
    OrderedJson admitted = frame("run.admitted");
    admitted["hold_until_validated"] = true;
    OrderedJson delta = frame("message.delta");
    delta["delta"] = text;
    OrderedJson done = frame("run.completed");
    done["status"] = "completed";
    done["output"] = text;
    done["reply"] = text;
    done["post_gate_decision"] = "SAFE_FALLBACK";
    done["took_ms"] = millisSince(start);
    return {admitted, delta, done};
  }

  static OrderedJson failedFrame(const std::string& error) {
    OrderedJson failed = frame("run.failed");
    failed["error"] = error;
    return failed;
  }

  // Marks the turn finished whatever became of the writes, so a page that leaves during these
  // frames causes no disconnect notice.
  void finishWith(const std::vector<OrderedJson>& frames) {
    for (const auto& f : frames) writeSSEFrame(page_, f);
    finished_ = true;
  }

  Desktop& desk_;
  const Turn& turn_;
  const TurnDecision& decision_;
  StreamSink& page_;
  TurnGate& gate_;
  // True once a turn has reached its end with the page still there; run() reads it after relayTurn
  // to decide on the disconnect notice.
  bool finished_ = false;
};

void handleTalkStream(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  Turn turn;
  // Has to come before the stream headers, because a bad body is answered with plain JSON and
  // status 400.
  if (!readTurn(r, w, turn)) return;
  w.setHeader("Content-Type", "text/event-stream; charset=utf-8");
  w.setHeader("Cache-Control", "no-cache, no-store");
  w.setHeader("Connection", "keep-alive");
  // Asks an nginx proxy in front not to buffer, which would hold back frames until its buffer
  // filled.
  w.setHeader("X-Accel-Buffering", "no");
  TurnDecision decision = beginTurn(desk, turn);
  // The producer runs after this handler has returned, so the turn and the decision are moved into
  // it; references to these locals would dangle. The desk is held by reference and must outlive
  // the stream.
  w.stream(200, [&desk, turn = std::move(turn), decision = std::move(decision)](StreamSink& page) {
    StreamedTurn(desk, turn, decision, page).run();
  });
}

// ---- /api/talk/stop ----

void handleTalkStop(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  std::string runID;
  RecordFields fields;
  fields.add("run_id", runID);
  if (!decodeFirstJSONValue(w, r, kTalkBodyCap, fields)) {
    writeJSON(w, 400, Json{{"ok", false}, {"reason", "BAD_JSON"}});
    return;
  }
  // Trimmed before the check, so an id with blanks around it is accepted, and the trimmed form is
  // what goes to the gateway and back to the page.
  runID = trimmed(runID);
  if (!validRunID(runID)) {
    writeJSON(w, 400, Json{{"ok", false}, {"reason", "INVALID_RUN_ID"}});
    return;
  }
  const Config cfg = desk.config().current();
  const Result<std::string> key = APIKey(desk.wsl(), cfg);
  if (!key.ok()) {
    writeJSON(w, 200, Json{{"ok", false}, {"reason", std::string(kKeyFailure) + shortErr(key.error())}});
    return;
  }
  const RunStop stopped = stopRun(gatewayBaseURL(cfg.port), *key, runID);
  // Without a document "data" is null, so the key is present in the reply whether or not the
  // gateway answered.
  const Json data = stopped.doc ? *stopped.doc : Json(nullptr);
  OrderedJson reply = OrderedJson::object();
  if (stopped.error) {
    reply["ok"] = false;
    reply["reason"] = shortErr(*stopped.error);
  } else {
    reply["ok"] = true;
    reply["run_id"] = runID;
    reply["status"] = jsonString(data, "status");
  }
  // Sent on success and failure alike; 0 tells the page that no reply came from the gateway.
  reply["http_status"] = stopped.status;
  reply["data"] = data;
  writeJSON(w, 200, reply);
}

}  // namespace

// The session is asked for again on each call, so a turn follows a change of the current session.
std::string turnSessionID(Desktop& desk) {
  const AppContext* ctx = desk.appContext();
  return ctx ? CurrentSession(desk.wsl(), ctx->cfg) : std::string(kDefaultSessionID);
}

void registerTalkRoutes(RouteTable& table) {
  // The handlers pass the same kTalkBodyCap (8u << 20 = 8,388,608 bytes) to their decoder, so the
  // table's limit and theirs change together.
  table.add("/api/talk", handleTalk, kTalkBodyCap);
  table.add("/api/talk/stream", handleTalkStream, kTalkBodyCap);
  table.add("/api/talk/stop", handleTalkStop, kTalkBodyCap);
}

}  // namespace velkin
