// Every time limit, pause and reply cap of the gateway supervisor and the run-API client, in one
// record. The defaults are the program's values; tests shorten them.
#pragma once

#include <chrono>
#include <cstddef>

namespace velkin {

struct GatewayTimings {
  using ms = std::chrono::milliseconds;

  // ---- supervisor ----
  ms restartDelay{3000};        // the first delay, and the delay after a run of a second or more
  ms doublingLimit{30000};      // a delay below this doubles after a failed run (so 48 s at most)
  ms readyDeadline{120000};     // from launch until the port must answer
  ms readyProbe{240};           // one connection attempt to the gateway's port
  ms readyProbeInterval{800};   // between attempts
  ms strayCheckLimit{8000};     // the bash call that lists stray gateways
  ms cleanLimit{25000};         // the bash call that ends them

  // ---- run-API client ----
  ms createTry{30000};          // one creation with the default session key
  ms createRetryWindow{10000};  // creation is retried on refused/reset/eof while within this
  ms createRetryPause{350};
  ms channelCreate{15000};      // creation with a channel's session key (no retries)
  ms pollMax{45000};            // one poll
  ms pollFirstPause{200};       // between polls of a running run: 200, 275, ... 500 ms
  ms pollPauseStep{75};
  ms pollPauseMax{500};
  ms pollTimeoutPause{250};     // after a poll that timed out
  ms stop{10000};
  ms eventStream{245000};       // the whole event stream
  ms relayPollFallback{240000}; // polling after a broken event stream
  std::size_t createReplyCap = 1u << 20;
  std::size_t pollReplyCap = 4u << 20;
  std::size_t stopReplyCap = 1u << 20;
  std::size_t eventLineCap = 4u << 20;
};

}  // namespace velkin
