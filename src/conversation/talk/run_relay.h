// The relay of a gateway run to the page as server-sent events.
//
// Frames are "data: <one JSON object>\n\n" with "event" as the object's first key, written and
// flushed one by one; a keepalive is ": keepalive\n\n". The relay reads the run's event stream and
// passes its events on (normal mode), or gathers the reply and lets the page see it only once a
// validator has judged it (hold-until-validated mode). A stream that breaks or ends without a
// terminal event falls back to polling; the page always gets one terminal frame, unless it goes
// away, which ends the relay at once (the upstream stream with it) and writes nothing more.
#pragma once

#include "common/json.h"
#include "conversation/gateway/gateway_timings.h"

#include <chrono>
#include <functional>
#include <string>

namespace velkin {

class StreamSink;

// A validator's judgement of a held reply: the decision ("PASS", "REWRITE", "TERMINATE", ...),
// the text that replaces the reply, and a reason (not used by the relay).
struct ReplyVerdict {
  std::string decision;
  std::string replacement;
  std::string reason;
  bool operator==(const ReplyVerdict&) const = default;
};
using ReplyValidator = std::function<ReplyVerdict(const std::string& text, const std::string& status)>;

struct RelayResult {
  std::string text;    // the reply the page received; empty after a failed run or a gone page
  std::string status;  // the run's terminal status ("completed", "failed", "cancelled", or from
                       // polling "unknown", "timeout"); empty when the page went away
};

// Writes one frame; false when the page has gone.
bool writeSSEFrame(StreamSink& page, const OrderedJson& frame);
bool writeSSEKeepalive(StreamSink& page);

// Relays run `runID`. The caller has sent the stream's head (status 200); `start` is the moment
// before the run was created (for took_ms). hold: hold-until-validated mode; validator may be
// empty.
RelayResult streamRunEventsBuffered(StreamSink& page, const std::string& baseURL, const std::string& key,
                                    const std::string& runID, bool hold,
                                    std::chrono::steady_clock::time_point start,
                                    const ReplyValidator& validator, const GatewayTimings& timings = {});

}  // namespace velkin
