/*
 * Builds the Python programs that pause the companion's life or run one bounded window of it, and
 * keeps the record of the latest window. tryGrant comes first and takes the busy flag;
 * startLivingWindow then runs the program on a background task, turns its output into a record and
 * releases the flag. The record must be stored before the release, since a new grant may write its
 * own record as soon as the flag is clear. The Python reads its values from one base64-coded JSON
 * input, so no path is spliced into its source as text.
 */
#include "living/runtime/living_control.h"

#include "common/error_text.h"
#include "common/tasks.h"
#include "common/text.h"
#include "living/runtime/day_commands.h"
#include "platform/bash_runner.h"
#include "platform/py_worker.h"

namespace velkin {

namespace {

constexpr std::int64_t kDefaultDuration = 90;
constexpr std::int64_t kMaxDuration = 1800;
constexpr std::int64_t kMaxNewRequests = 12;

// Reads the snippet's input and puts the backend's root, its components and the life scripts at
// the front of the module search path (once, also on the long-lived sidecar).
constexpr std::string_view kSnippetHead = R"PY(import base64, json, os, sys
_in = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))
_root = _in.get("root") or ""
for _p in reversed([_root, os.path.join(_root, "components"), os.path.join(_root, "components", "life", "scripts")]):
    while _p in sys.path:
        sys.path.remove(_p)
    sys.path.insert(0, _p)
)PY";

constexpr std::string_view kPauseBody = R"PY(from components.phone import living
print(json.dumps(living.set_paused(_in.get("day_root") or "", bool(_in.get("paused"))), ensure_ascii=False))
)PY";

// _setenv fills only variables that are not set yet, so the process environment wins over the
// model config, and that over .env. Each loader swallows its own exceptions, and the window runs
// with whatever was set so far. The living module is imported after both, so that it already sees
// the finished environment.
constexpr std::string_view kWindowBody = R"PY(_dur = int(_in.get("dur") or 0) or 90
_max_req = int(_in.get("max_req") or 0) or 1
_prof = _in.get("prof") or ""
def _setenv(key, value):
    if isinstance(key, str) and key and isinstance(value, str) and value and key not in os.environ:
        os.environ[key] = value
try:
    from profile_model_config import load_profile_model_env
    _loaded = load_profile_model_env(_prof)
    _env = _loaded.get("env") if isinstance(_loaded, dict) and isinstance(_loaded.get("env"), dict) else _loaded
    if isinstance(_env, dict):
        for _k, _v in _env.items():
            _setenv(_k, _v)
except Exception:
    pass
_dotenv = os.path.join(_prof, ".env")
if os.path.isfile(_dotenv):
    try:
        with open(_dotenv, encoding="utf-8") as _f:
            for _line in _f:
                _line = _line.strip()
                if not _line or _line.startswith("#") or "=" not in _line:
                    continue
                _k, _v = _line.split("=", 1)
                _setenv(_k.strip(), _v.strip().strip('"').strip("'"))
    except Exception:
        pass
if "WORLD_BODY_INTENT_MUTATION_GATE" not in os.environ:
    os.environ["WORLD_BODY_INTENT_MUTATION_GATE"] = "canonical"
from components.phone import living
_report = living.run_bounded_window(_in.get("day_root") or "", duration_seconds=_dur, max_new_requests=_max_req)
print(json.dumps(_report, ensure_ascii=False))
)PY";

std::string snippet(std::string_view body) { return std::string(kSnippetHead).append(body); }

}  // namespace

LivingWindowGrant clampLivingWindow(std::int64_t durationSeconds, std::int64_t maxNewRequests) {
  LivingWindowGrant grant;
  // An absent duration arrives as 0 and gets the default rather than the minimum: 0 gives 90, 1
  // stays 1, 4000 gives 1800.
  grant.durationSeconds = durationSeconds < 1 ? kDefaultDuration : std::min(durationSeconds, kMaxDuration);
  grant.maxNewRequests = maxNewRequests < 1 ? 1 : std::min(maxNewRequests, kMaxNewRequests);
  return grant;
}

std::optional<Json> lastReportLine(std::string_view output) {
  // end is the exclusive end of the line under test. With {"a":1}, a line feed and bye, end starts
  // at 11 and the line from 8 does not parse; end becomes 7 and the line from 0 is the report.
  std::size_t end = output.size();
  while (true) {
    // end is 0 for empty output or after a leading line feed; end - 1 would wrap round there and
    // send the search back to the last line.
    const std::size_t start = end == 0 ? std::string_view::npos : output.rfind('\n', end - 1);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    Result<Json> line = parseJson(trimSpace(output.substr(from, end - from)));
    if (line.ok() && line->is_object()) return std::move(line).value();
    if (from == 0) return std::nullopt;
    end = from - 1;
  }
}

Json livingWindowResult(const BashResult& run, SystemTime finishedAt) {
  Json result = {{"finished_at", rfc3339Local(finishedAt)}};
  if (std::optional<Json> report = lastReportLine(run.out)) {
    // The report's keys go over the record, so a finished_at of its own replaces the local one. A
    // report also outranks a failed run, whose error is then not shown.
    for (auto& [key, value] : report->items()) result[key] = value;
  } else if (!run.ok()) {
    result["ok"] = false;
    result["reason"] = shortErr(run.error);
  } else {
    result["ok"] = true;
  }
  return result;
}

LivingWindows::View LivingWindows::view() const {
  std::lock_guard lock(mu_);
  // record and release are separate holds of the mutex, so busy can still be true beside a
  // finished record for a moment.
  return {busy_, lastWindow_};
}

bool LivingWindows::tryGrant(const LivingWindowGrant& grant, SystemTime now) {
  std::lock_guard lock(mu_);
  // A refused grant leaves the running window's record as it is.
  if (busy_) return false;
  busy_ = true;
  lastWindow_ = {{"started_at", rfc3339Local(now)},
                 {"duration_seconds", grant.durationSeconds},
                 {"max_new_requests", grant.maxNewRequests},
                 {"status", "running"}};
  return true;
}

void LivingWindows::record(Json result) {
  std::lock_guard lock(mu_);
  lastWindow_ = std::move(result);
}

void LivingWindows::release() {
  std::lock_guard lock(mu_);
  busy_ = false;
}

std::string livingPauseSnippet(const Config& cfg, bool paused) {
  return pyScriptWithInput(snippet(kPauseBody), {{"root", cfg.root}, {"day_root", cfg.dayRoot}, {"paused", paused}});
}

std::string livingWindowProgram(const Config& cfg, const LivingWindowGrant& grant) {
  return pyScriptWithInput(snippet(kWindowBody), {{"root", cfg.root},
                                                  {"prof", cfg.profile},
                                                  {"day_root", cfg.dayRoot},
                                                  {"dur", grant.durationSeconds},
                                                  {"max_req", grant.maxNewRequests}});
}

void startLivingWindow(std::shared_ptr<LivingWindows> windows, WslHost& host, const Config& cfg,
                       const LivingWindowGrant& grant, const DayTimings& timings) {
  // The grace on top of the granted duration leaves the program time to end by itself and print
  // its report.
  const std::chrono::milliseconds limit = std::chrono::seconds(grant.durationSeconds) + timings.windowGrace;
  // The task outlives this call, so it holds its own copies of the settings and the grant.
  auto run = [windows, &host, cfg, grant, limit] {
    // Declared before the run, so its destructor clears the flag after the record is stored, and
    // also when the run or the record throws.
    struct Release {
      LivingWindows& windows;
      ~Release() { windows.release(); }
    } release{*windows};
    const BashResult result = runBash(host, cfg.distro, livingWindowCommand(cfg, livingWindowProgram(cfg, grant)), limit);
    windows->record(livingWindowResult(result, std::chrono::system_clock::now()));
  };
  try {
    spawnGuarded("living.window", std::move(run));
  } catch (...) {
    windows->release();  // no runner: the window never ran
    throw;
  }
}

}  // namespace velkin
