// Living control: the user's hand on the companion's autonomous life. The process-wide window
// state (at most one autonomous living window at a time), the window runner that runs it inside
// the distribution, and the fallbacks inside the distribution for pause, resume and stop.
//
// A window is a bounded run of the companion's life loop (at most 1,800 s and 12 new requests)
// started by the backend's living module with the backend's interpreter. It runs through
// runBash, not the Python sidecar, which it would hold for up to half an hour. The runner shares
// ownership of the window state, so the desktop's end abandons it: it is neither joined nor
// killed, and the window inside the distribution runs on. (The host it runs on must outlive it;
// the application's host lives until the process ends.)
#pragma once

#include "common/clock.h"
#include "common/config.h"
#include "common/json.h"
#include "living/runtime/day_timings.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

struct BashResult;
class WslHost;

// A granted window.
struct LivingWindowGrant {
  std::int64_t durationSeconds = 90;
  std::int64_t maxNewRequests = 1;
};

// The asked values clamped: a duration below 1 gives 90 and one above 1,800 gives 1,800; new
// requests below 1 give 1 and above 12 give 12.
LivingWindowGrant clampLivingWindow(std::int64_t durationSeconds, std::int64_t maxNewRequests);

// The window's report in its output: going from the last line backwards, the first line that,
// trimmed, decodes as a JSON object (not null).
std::optional<Json> lastReportLine(std::string_view output);

// The result record of a finished window: finished_at (local RFC 3339), then every key of the
// report; without a report, ok and (for a failed run) reason, the run's short error text.
Json livingWindowResult(const BashResult& run, SystemTime finishedAt);

// The busy flag and the last window record, under one mutex.
class LivingWindows {
 public:
  struct View {
    bool busy = false;
    Json lastWindow;  // null until the first grant
  };
  View view() const;
  // Within one hold of the mutex: false while a window runs; otherwise sets the busy flag and
  // records the running record {started_at, duration_seconds, max_new_requests, status "running"}.
  bool tryGrant(const LivingWindowGrant& grant, SystemTime now);
  // Stores the result record as the last window record.
  void record(Json result);
  // Clears the busy flag (the runner's every way out).
  void release();

 private:
  mutable std::mutex mu_;
  bool busy_ = false;
  Json lastWindow_;
};

// The pause fallback's snippet (a writing snippet for pyExec), its input filled in: it calls
// set_paused(day_root, paused) of the backend's living module and prints the result as JSON.
std::string livingPauseSnippet(const Config& cfg, bool paused);
// The window's program (run with `python -c`), its input filled in: it loads the profile's model
// environment and .env (never over variables already set), sets
// WORLD_BODY_INTENT_MUTATION_GATE=canonical unless set, runs run_bounded_window and prints its
// report as JSON.
std::string livingWindowProgram(const Config& cfg, const LivingWindowGrant& grant);

// Runs a granted window on a background task of its own (time limit: the duration plus
// windowGrace), stores its result record and clears the busy flag however it ends.
void startLivingWindow(std::shared_ptr<LivingWindows> windows, WslHost& host, const Config& cfg,
                       const LivingWindowGrant& grant, const DayTimings& timings);

}  // namespace velkin
