// /api/v05/world-editor/open and /api/v05/companion-web/open: the page asks for the world editor
// of the active town, or for the day service's own web page, before it shows either in a frame.
#include "common/config_store.h"
#include "common/record_decode.h"
#include "living/kit/phone_client.h"
#include "living/kit/route_registry.h"
#include "living/runtime/day_runtime.h"
#include "living/world/town_routes.h"
#include "living/world/world_editor.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <fmt/format.h>

namespace velkin {

namespace {

constexpr std::int64_t kOpenBodyCap = 16384;
constexpr int kDefaultDayPort = 3831;
constexpr const char* kDayNotReady = "伴侣本地服务尚未就绪";

struct OpenBody {
  // Stays false when the body is empty or leaves the field out, so no browser opens unless asked.
  bool openBrowser = false;
};

void bindFields(RecordFields& fields, OpenBody& body) { fields.add("open_browser", body.openBrowser); }

// The body (empty allowed); false after answering 400.
bool readOpenBody(ReplyWriter& w, const Request& r, OpenBody& body) {
  // Decoding writes through these bindings into the caller's body, so they are set up before the
  // decode.
  RecordFields fields;
  bindFields(fields, body);
  if (decodeJSONObjectBody(w, r, kOpenBodyCap, true, fields)) return true;
  writeTownBadJSON(w);
  return false;
}

void handleWorldEditorOpen(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  OpenBody body;
  if (!readOpenBody(w, r, body)) return;
  // With restart false, an editor that answers and shows the active world is left running. The
  // call may block for the launch and the wait for the port.
  const EditorStart editor = ensureWorldEditorRunningOpts(desk, false);
  // A failed start is still HTTP 200; the page must read ok and reason.
  if (!editor.error.empty()) return writeJSON(w, 200, Json{{"ok", false}, {"reason", editor.error}});
  // Reached only once the editor has answered, so the browser does not open on a dead port.
  if (body.openBrowser) desk.openBrowser(editor.url);
  writeJSON(w, 200, Json{{"ok", true}, {"url", editor.url}, {"port", editor.port}});
}

// Starts the day service if needed and returns the address for the page to embed.
void handleCompanionWebOpen(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  OpenBody body;
  if (!readOpenBody(w, r, body)) return;
  const Config cfg = desk.config().current();
  DayRuntime& runtime = desk.dayRuntime();
  // The runtime is touched only when the probe fails, so opening the page again leaves a running
  // service alone.
  if (!desk.phone().dayServiceUp(runtime.timings().probe)) runtime.ensureV05Runtime(nullptr, cfg);
  // A port of zero or below means unset and gives 3831.
  const std::string url = fmt::format("http://127.0.0.1:{}/", cfg.dayPort > 0 ? cfg.dayPort : kDefaultDayPort);
  // A fresh probe decides the reply, whichever way the service came up; the url is sent only when
  // it answers.
  if (desk.phone().dayServiceUp(runtime.timings().probe)) {
    return writeJSON(w, 200, Json{{"ok", true}, {"day_online", true}, {"embedded", true}, {"url", url}});
  }
  writeJSON(w, 200, Json{{"ok", false}, {"day_online", false}, {"embedded", true}, {"reason", kDayNotReady}});
}

}  // namespace

void registerWorldEditorRoutes(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v05/world-editor/open", handleWorldEditorOpen);
  bindings.bind("/api/v05/companion-web/open", handleCompanionWebOpen);
}

}  // namespace velkin
