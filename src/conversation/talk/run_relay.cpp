/*
 * Carries one gateway run to the page. It first announces the run, then reads the event stream
 * line by line, gathering text and noting the terminal event. If no terminal event was seen, it
 * polls the run for its outcome instead. In normal mode events are forwarded as they arrive; in
 * hold mode only keepalives go out until the whole reply has been judged and is sent as one
 * result. Every stage checks whether the page is still there, and all of them share the gathered
 * text and status of a single relay object.
 */
#include "conversation/talk/run_relay.h"

#include "common/error_text.h"
#include "common/loopback_http.h"
#include "common/text.h"
#include "conversation/talk/event_stream.h"
#include "conversation/talk/reply_text.h"
#include "conversation/talk/run_client.h"
#include "server/reply_writer.h"

#include <algorithm>

namespace velkin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPass = "PASS";
constexpr std::string_view kSafeFallback = "SAFE_FALLBACK";

bool isTerminalEvent(std::string_view name) {
  return name == "run.completed" || name == "run.failed" || name == "run.cancelled";
}

bool isDeltaEvent(std::string_view name) { return name == "delta" || endsWith(name, ".delta"); }

// The first non-empty string among the keys, or "".
std::string firstText(const OrderedJson& event, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = event.find(key);
    if (it != event.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return it->get<std::string>();
    }
  }
  return "";
}

// Changes only a to z, so decisions compare without regard to case and other bytes stay as they
// are.
std::string upperASCII(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return out;
}

// The event with its "event" key first (the other keys in the order received).
OrderedJson eventFirst(OrderedJson event) {
  const auto it = event.find("event");
  if (it == event.end() || it == event.begin()) return event;
  // The object keeps insertion order, so the event is rebuilt with "event" put in first.
  // {"a":1,"event":"x"} becomes {"event":"x","a":1}.
  OrderedJson out = OrderedJson::object();
  out["event"] = *it;
  for (auto& [k, v] : event.items()) {
    if (k != "event") out[k] = std::move(v);
  }
  return out;
}

// Serves one run: the gathered state is never reset, so run() is called once per object. The
// arguments are held by reference and must outlive it.
class Relay {
 public:
  Relay(StreamSink& page, const std::string& baseURL, const std::string& key, const std::string& runID, bool hold,
        Clock::time_point start, const ReplyValidator& validator, const GatewayTimings& timings)
      : page_(page), baseURL_(baseURL), key_(key), runID_(runID), hold_(hold), start_(start),
        validator_(validator), t_(timings) {}

  RelayResult run() {
    OrderedJson admitted = frame("run.admitted");
    if (hold_) admitted["hold_until_validated"] = true;
    writeSSEFrame(page_, admitted);
    readEvents();
    if (page_.clientGone()) return {};
    return terminal_ ? afterTerminal() : afterBrokenStream();
  }

 private:
  OrderedJson frame(std::string_view event) const {
    OrderedJson f = OrderedJson::object();
    f["event"] = event;
    f["run_id"] = runID_;
    return f;
  }

  long long tookMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }

  std::function<bool()> pageStays() const {
    return [this] { return !page_.clientGone(); };
  }

  void readEvents() {
    // With a refused id no stream is opened. The polling fallback refuses it too and reports
    // "unknown", so the page still gets its closing frame.
    if (!validRunID(runID_)) return;
    EventLineSplitter lines(t_.eventLineCap);
    const auto onLine = [this](std::string_view line) { return handleLine(line); };
    LoopbackRequest req;
    req.url = baseURL_ + "/v1/runs/" + runID_ + "/events";
    req.headers = {{"Authorization", "Bearer " + key_},
                   {"X-Ridiri-Session-Key", std::string(kDefaultSessionKey)},
                   {"Accept", "text/event-stream"}};
    req.timeout = t_.eventStream;
    // Any status but 200 rejects the stream; no terminal event is then recorded, which leads to
    // polling.
    req.onHead = [](int status) { return status == 200; };
    req.onBody = [&](std::string_view chunk) { return lines.feed(chunk, onLine); };
    req.keepGoing = pageStays();
    const LoopbackReply r = loopbackExchange(req);
    // What the splitter still holds is used only when a 200 stream ended by itself. After a
    // failure the rest may be a cut-off line, and after a terminal event nothing more is wanted.
    if (r.status == 200 && !terminal_ && !r.failed() && !r.stopped) lines.finish(onLine);
  }

  bool handleLine(std::string_view raw) {
    EventStreamLine line = classifyEventStreamLine(raw);
    // Passed on in hold mode too, so the page's connection is not silent while the reply is
    // gathered.
    if (line.kind == EventStreamLine::Kind::keepalive) writeSSEKeepalive(page_);
    if (line.kind == EventStreamLine::Kind::event) handleEvent(std::move(line.event));
    // Returning false stops the reading, so nothing after the terminal event is handled.
    return !terminal_ && !page_.clientGone();
  }

  void handleEvent(OrderedJson event) {
    const std::string name = eventStreamName(event);
    if (isDeltaEvent(name)) {
      // Pieces are gathered in both modes, as the fallback for a run that never states its full
      // text.
      accumulated_ += firstText(event, {"delta", "text", "chunk"});
    } else if (name == "assistant.completed" || name == "message.completed") {
      if (std::string text = firstText(event, {"content", "output"}); !text.empty()) finalText_ = std::move(text);
    } else if (isTerminalEvent(name)) {
      // The terminal event's output replaces an earlier completed message, but an empty one leaves
      // that message in place.
      if (std::string output = firstText(event, {"output"}); !output.empty()) finalText_ = std::move(output);
      if (std::string error = firstText(event, {"error"}); !error.empty()) errorText_ = std::move(error);
      // Drops the "run." prefix: "run.failed" becomes "failed".
      status_ = name.substr(4);
      event["took_ms"] = tookMs();
      terminal_ = true;
    }
    // Comes last because the event is moved away here, and so that a terminal event carries its
    // took_ms.
    if (!hold_) writeSSEFrame(page_, eventFirst(std::move(event)));
  }

  RelayResult afterTerminal() {
    if (finalText_.empty()) finalText_ = accumulated_;
    // finishHeld changes its own copy of the status, so the caller still learns that a run failed
    // even though the page is told "completed". In normal mode the terminal frame has already been
    // forwarded.
    if (hold_) return {finishHeld(finalText_, status_, errorText_), status_};
    return {finalText_, status_};
  }

  RelayResult afterBrokenStream() {
    const RunWait polled = waitRun(baseURL_, key_, runID_, t_.relayPollFallback, t_, pageStays());
    if (page_.clientGone()) return {};
    const std::string errorText = polled.error ? shortErr(*polled.error) : "";
    if (hold_) {
      // A poll without output falls back on the pieces received before the stream broke.
      const std::string text = polled.output.empty() ? accumulated_ : polled.output;
      return {finishHeld(text, polled.status, errorText), polled.status};
    }
    if (!polled.error) {
      OrderedJson done = frame("run.completed");
      done["status"] = polled.status;
      done["output"] = polled.output;
      done["took_ms"] = tookMs();
      writeSSEFrame(page_, done);
      return {polled.output, polled.status};
    }
    OrderedJson failed = frame(polled.status == "cancelled" ? "run.cancelled" : "run.failed");
    failed["status"] = polled.status;
    failed["output"] = polled.output;
    failed["error"] = errorText;
    failed["took_ms"] = tookMs();
    writeSSEFrame(page_, failed);
    return {"", polled.status};
  }

  // The held reply, judged; the page sees it only now, as one delta and one run.completed.
  std::string finishHeld(std::string text, std::string status, const std::string& errorText) {
    if (page_.clientGone()) return "";
    // Must precede the test below, which lets a reply stand only under the status "completed".
    if (status.empty()) status = "completed";
    const bool refusal = looksLikeUpstreamSafetyRefusal(text, errorText);
    if (refusal) status = "refusal";
    const bool stands = status == "completed" && !refusal;
    std::string decision(kPass);
    if (validator_) {
      // The validator sees the text with the adjusted status, so a refusal arrives as "refusal"
      // even if the run completed.
      const ReplyVerdict verdict = validator_(text, status);
      decision = upperASCII(trimSpace(verdict.decision));
      if (decision.empty()) decision = kPass;
      // PASS alone cannot save a run that failed or refused. For status "failed" and decision "
      // pass ", the text becomes the replacement, or the fixed fallback if that is blank, and the
      // decision becomes SAFE_FALLBACK. A REWRITE keeps its own name.
      if (decision != kPass || !stands) {
        text = trimmed(verdict.replacement);
        if (text.empty()) text = kSafeFallbackReply;
        if (decision == kPass) decision = kSafeFallback;
      }
    } else if (!stands) {
      decision = kSafeFallback;
      text = kSafeFallbackReply;
    }
    // Checked again because the page may have left while the validator was working.
    if (page_.clientGone()) return "";
    // A completed run with no text can pass; it then gets no delta, only the closing frame.
    if (!text.empty()) {
      OrderedJson delta = frame("message.delta");
      delta["delta"] = text;
      writeSSEFrame(page_, delta);
    }
    OrderedJson done = frame("run.completed");
    // Fixed, whatever the run's own status: the page learns of a replaced reply from
    // validation_decision.
    done["status"] = "completed";
    done["output"] = text;
    done["reply"] = text;
    done["validation_decision"] = decision;
    done["took_ms"] = tookMs();
    writeSSEFrame(page_, done);
    return text;
  }

  StreamSink& page_;
  const std::string& baseURL_;
  const std::string& key_;
  const std::string& runID_;
  const bool hold_;
  const Clock::time_point start_;
  const ReplyValidator& validator_;
  const GatewayTimings& t_;

  // The full text as last stated by the run; accumulated_ stands in when this stays empty.
  std::string finalText_;
  std::string accumulated_;
  std::string errorText_;
  std::string status_;
  bool terminal_ = false;
};

}  // namespace

// The blank line ends the frame. Line breaks inside the JSON strings are escaped, so reply text
// cannot end it early.
bool writeSSEFrame(StreamSink& page, const OrderedJson& frame) {
  // dumpJson never fails: text that is not UTF-8 is mended on the way out.
  return page.write("data: " + dumpJson(frame) + "\n\n");
}

bool writeSSEKeepalive(StreamSink& page) { return page.write(": keepalive\n\n"); }

RelayResult streamRunEventsBuffered(StreamSink& page, const std::string& baseURL, const std::string& key,
                                    const std::string& runID, bool hold, Clock::time_point start,
                                    const ReplyValidator& validator, const GatewayTimings& timings) {
  return Relay(page, baseURL, key, runID, hold, start, validator, timings).run();
}

}  // namespace velkin
