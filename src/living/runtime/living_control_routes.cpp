/*
 * Serves the living-control route: GET joins the local window state with the day service's view,
 * and POST decodes an action, makes sure the start sequence has been tried, and dispatches. Pause,
 * resume and stop ask the phone API first and fall back to commands inside the distribution, while
 * a window goes straight to the background runner. A failed action is told by ok false in the
 * body, so a client cannot go by the status. The window state belongs to the day runtime and is
 * shared with the runner.
 */
#include "living/runtime/living_control_routes.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/route_registry.h"
#include "living/runtime/day_commands.h"
#include "living/runtime/day_runtime.h"
#include "living/runtime/living_control.h"
#include "platform/bash_runner.h"
#include "platform/py_worker.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

namespace velkin {

namespace {

constexpr const char* kSupervisorUnavailable = "SUPERVISOR_UNAVAILABLE";
constexpr const char* kBusy = "已有自主生活窗口正在运行中，请稍候查看结果";
constexpr const char* kPauseUnreadable = "解析暂停结果失败";
constexpr const char* kUnsupported = "不支持的自主生活操作：";

struct LivingControlBody {
  std::string action;
  // Zero stands for a field the body leaves out; clampLivingWindow makes it 90 seconds, and 1 for
  // the requests.
  std::int64_t durationSeconds = 0;
  std::int64_t maxNewRequests = 0;
};

void bindFields(RecordFields& fields, LivingControlBody& body) {
  fields.add("action", body.action)
      .add("duration_seconds", body.durationSeconds)
      .add("max_new_requests", body.maxNewRequests);
}

void handleGet(Desktop& desk, ReplyWriter& w) {
  const LivingWindows::View windows = desk.dayRuntime().livingWindows()->view();
  // The window state lives in this process, so it is reported even when the day service is down.
  Json reply = {{"ok", true}, {"window_busy", windows.busy}, {"last_window", windows.lastWindow}};
  const DayTimings& t = desk.dayRuntime().timings();
  if (desk.phone().dayServiceUp(t.probe)) {
    const PhoneReply living = desk.phone().phoneGetJSON(kLivingPath, t.livingReadLimit);
    // Without a document the key living is left out, not set to null.
    if (!living.failed() && living.doc) reply["living"] = dayDocumentAsIs(*living.doc);
  }
  writeJSON(w, 200, reply);
}

// Pause and resume: the phone API, or the living module inside the distribution when the day
// service's supervisor cannot act or the call brought no document.
void pauseOrResume(Desktop& desk, ReplyWriter& w, const Config& cfg, bool paused) {
  const PhoneReply reply = desk.phone().phonePostJSON(
      kLivingPausePath, {{"paused", paused}, {"operation_key", mintOpKey("desk-live-pause")}},
      desk.dayRuntime().timings().livingPostLimit);
  // A refusal is still the day service's answer and is passed on: ok false with another reason
  // code, or with none, returns here. Only SUPERVISOR_UNAVAILABLE without ok true, a failed call
  // or a missing document goes on to the fallback.
  if (!reply.failed() && reply.doc &&
      (jsonBool(reply.doc->members(), "ok") || jsonString(reply.doc->members(), "reason_code") != kSupervisorUnavailable)) {
    return writeDayDocumentAsIs(w, 200, *reply.doc);
  }
  const Result<std::string> out = pyExec(desk.py(), livingPauseSnippet(cfg, paused), SnippetKind::write,
                                         desk.dayRuntime().timings().pauseSnippetLimit, cfg);
  if (!out.ok()) return writeJSON(w, 200, Json{{"ok", false}, {"reason", shortErr(out.error())}});
  // The object the snippet prints becomes the reply, an ok false of its own included.
  std::optional<Json> result = outputObject(*out);
  if (!result) return writeJSON(w, 200, Json{{"ok", false}, {"reason", kPauseUnreadable}});
  writeJSON(w, 200, *result);
}

void grantWindow(Desktop& desk, ReplyWriter& w, const Config& cfg, const LivingControlBody& body) {
  // The clamped values are what is run and echoed: asking for 4000 seconds and 0 requests answers
  // 1800 and 1.
  const LivingWindowGrant grant = clampLivingWindow(body.durationSeconds, body.maxNewRequests);
  DayRuntime& runtime = desk.dayRuntime();
  // The flag is taken before the task is spawned, so a second request in between is refused. From
  // here on startLivingWindow has the duty to clear it.
  if (!runtime.livingWindows()->tryGrant(grant, std::chrono::system_clock::now())) {
    return writeJSON(w, 200, Json{{"ok", false}, {"reason", kBusy}});
  }
  startLivingWindow(runtime.livingWindows(), runtime.host(), cfg, grant, runtime.timings());
  // This reply does not wait for the window; its outcome appears later as last_window in GET.
  writeJSON(w, 200, Json{{"ok", true},
                         {"accepted", true},
                         {"window_busy", true},
                         {"duration_seconds", grant.durationSeconds},
                         {"max_new_requests", grant.maxNewRequests}});
}

// Stop: the phone API, else the backend's stop script. The script's exit status is hidden by its
// "|| true", so only a run that failed (the distribution, the time limit) reports a failure.
void stopLiving(Desktop& desk, ReplyWriter& w, const Config& cfg) {
  const DayTimings& t = desk.dayRuntime().timings();
  const PhoneReply reply =
      desk.phone().phonePostJSON(kLivingStopPath, {{"operation_key", mintOpKey("desk-live-stop")}}, t.livingPostLimit);
  // Stricter than pause: a refusal from the day service, whatever its reason, leads to the stop
  // script.
  if (!reply.failed() && reply.doc && jsonBool(reply.doc->members(), "ok")) return writeDayDocumentAsIs(w, 200, *reply.doc);
  const BashResult run = runBash(desk.wsl(), cfg.distro, livingStopCommand(cfg), t.stopFallbackLimit);
  // The output is looked at before the run's status, so an object printed by a run that failed is
  // still the answer.
  if (std::optional<Json> result = outputObject(run.out)) return writeJSON(w, 200, *result);
  if (!run.ok()) return writeJSON(w, 200, Json{{"ok", false}, {"reason", shortErr(run.error)}});
  writeJSON(w, 200, Json{{"ok", true}, {"status", "stopped"}});
}

void handlePost(Desktop& desk, const Request& r, ReplyWriter& w) {
  LivingControlBody body;
  RecordFields fields;
  bindFields(fields, body);
  if (!decodeJSONObjectBody(w, r, r.bodyCap, false, fields)) {
    return writeJSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
  }
  const std::string action = toLowerUnicode(trimSpace(body.action));
  // One copy of the settings serves the whole request, so a change made meanwhile does not mix
  // with it.
  const Config cfg = desk.config().current();
  DayRuntime& runtime = desk.dayRuntime();
  // Nothing is read back from the start sequence; the action goes ahead either way, with its
  // fallback if it has one. It runs before the action is examined, so an unknown action triggers
  // it too.
  if (!desk.phone().dayServiceUp(runtime.timings().probe)) runtime.ensureV05Runtime(nullptr, cfg);
  if (action == "pause" || action == "resume") return pauseOrResume(desk, w, cfg, action == "pause");
  if (action == "window") return grantWindow(desk, w, cfg, body);
  if (action == "stop") return stopLiving(desk, w, cfg);
  // The echoed action is the trimmed, lower-cased text, not the one sent.
  writeJSON(w, 200, Json{{"ok", false}, {"reason", kUnsupported + action}});
}

void handleLivingControl(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  if (r.method == "GET") return handleGet(desk, w);
  handlePost(desk, r, w);
}

}  // namespace

void registerLivingControlRoutes(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v05/living/control", handleLivingControl);
}

}  // namespace velkin
