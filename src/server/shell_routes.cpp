/*
 * Answers the shell's HTTP requests in JSON by acting on the Desktop's window, UI report and quit
 * channel. Handlers that change the window or end the program check for POST first, and without an
 * open window they either answer ok with nothing done or send kNoWindow. Page operations go in as
 * scripts through evalScript, whose outcome is not read; the probe's findings come back in a later
 * request to "/api/ui/dpr". Closing and quitting reply first and do their work in a spawned task
 * after a short sleep, so the page still gets its answer.
 */
#include "server/shell_routes.h"

#include "common/clock.h"
#include "common/quit_channel.h"
#include "common/start_route.h"
#include "common/tasks.h"
#include "common/text.h"
#include "common/version.h"
#include "platform/window_host.h"
#include "server/desktop.h"
#include "server/local_deployer.h"
#include "server/request_helpers.h"
#include "server/route_table.h"
#include "server/script_literal.h"
#include "server/ui_probe_script.h"
#include "server/ui_report.h"


#include <array>
#include <thread>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// A page must match one of these exactly, sub-section included: "world:map" passes, "world:" or
// "World" gets a 400.
constexpr std::array<std::string_view, 21> kNavSections = {
    "her",       "talk",      "setup",       "world",       "memory",       "install",     "settings",
    "uninstall", "world:ev",  "world:map",   "world:shop",  "world:media",  "world:notes", "world:social",
    "install:wsl", "install:setup", "install:uninstall", "settings:env", "settings:sys", "settings:model",
    "settings:identity"};

constexpr std::array<std::string_view, 5> kProbePages = {"her", "talk", "world", "memory", "settings"};

const Json kNoWindow = {{"ok", false}, {"reason", "没有窗口"}};

void handleVersion(Desktop&, const Request&, ReplyWriter& w) {
  writeJSON(w, 200, Json{{"ok", true}, {"version", kProgramVersion}});
}

void handleWindowSave(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  WindowHost& win = desk.window();
  if (!win.isOpen()) return writeJSON(w, 200, kNoWindow);
  const WindowState st = win.captureState();
  // An invalid capture is not saved, so the stored placement survives; the reply then carries ok
  // false beside the captured numbers.
  if (st.valid) win.saveState(st);
  writeJSON(w, 200, Json{{"ok", st.valid}, {"x", st.x}, {"y", st.y}, {"w", st.w}, {"h", st.h}, {"max", st.maximized}});
}

void handleWindowState(Desktop& desk, const Request&, ReplyWriter& w) {
  writeJSON(w, 200, Json{{"maximized", desk.window().isOpen() && desk.window().isMaximized()}});
}

void handleWindowMin(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  if (desk.window().isOpen()) desk.window().minimize();
  writeJSON(w, 200, Json{{"ok", true}});
}

void handleWindowMax(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  // With no window the toggle is skipped and maximized is false, though ok stays true.
  const bool maximized = desk.window().isOpen() && desk.window().toggleMax();
  writeJSON(w, 200, Json{{"ok", true}, {"maximized", maximized}});
}

void handleWindowClose(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  writeJSON(w, 200, Json{{"ok", true}});
  // The wizard shown in the browser (no window): its close button ends the program.
  const bool endsProgram = !desk.window().isOpen() && isWizardRoute(desk.startRoute());
  // No window and no wizard: there is nothing to close, and the page already has its reply.
  if (!endsProgram && !desk.window().isOpen()) return;
  // After a moment, so that the reply reaches the page first.
  spawnGuarded("window.close", [&window = desk.window(), &quit = desk.quit(), endsProgram] {
    std::this_thread::sleep_for(60ms);
    if (endsProgram) {
      quit.close();
    } else if (window.isOpen()) {
      // Asked again because the window may have gone during the sleep.
      window.postClose();
    }
  });
}

void handleWindowDrag(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  if (desk.window().isOpen()) desk.window().dragBegin();
  writeJSON(w, 200, Json{{"ok", true}});
}

void handleWindowDragEnd(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  desk.window().dragEnd();
  writeJSON(w, 200, Json{{"ok", true}});
}

void handleWindowTheme(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  // Only the exact text "1" means light; "true" or a missing parameter gives false.
  const bool light = r.queryOr("light") == "1";
  if (desk.window().isOpen()) desk.window().applyTheme(light);
  writeJSON(w, 200, Json{{"ok", true}, {"light", light}});
}

// "/api/ui/scroll" and "/api/ui/click": run a small script on one element of the page.
void handleElementAction(Desktop& desk, const Request& r, ReplyWriter& w, bool click) {
  if (!requireMethod(r, w, {"POST"})) return;
  // Requests from the local window pass as the local user: a paired device may not click in it.
  if (click && !requireLocalDeployer(desk, w, r)) return;
  const std::string id = r.queryOr("id");
  if (id.empty()) return writeJSON(w, 400, Json{{"ok", false}, {"reason", "缺少 id"}});
  if (!desk.window().isOpen()) return writeJSON(w, 200, kNoWindow);
  const std::string literal = jsStringLiteral(id);
  // The id enters as a quoted literal, so quotes in it cannot end the string. If no element has
  // that id, the click lands on a stub object whose click does nothing, while the scroll throws on
  // null and the catch swallows it. The reply is ok with the id in both cases, so it does not show
  // that the element exists.
  const std::string script =
      click ? "try{(document.getElementById(" + literal + ")||{click:function(){}}).click();}catch(e){}"
            : "try{document.getElementById(" + literal + ").scrollIntoView({block:'center'});}catch(e){}";
  desk.window().evalScript(script);
  writeJSON(w, 200, Json{{"ok", true}, {"id", id}});
}

void handleUINav(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  const std::string page = r.queryOr("page");
  if (std::find(kNavSections.begin(), kNavSections.end(), page) == kNavSections.end()) {
    return writeJSON(w, 400, Json{{"ok", false}, {"reason", "unknown page"}});
  }
  if (desk.window().isOpen()) desk.window().evalScript("location.hash=" + jsStringLiteral(page) + "; void 0;");
  writeJSON(w, 200, Json{{"ok", true}, {"page", page}});
}

void handleUIProbe(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  if (!requireLocalDeployer(desk, w, r)) return;
  std::string page = r.queryOr("page");
  // An unknown or missing page becomes "memory" instead of an error, and the reply names the page
  // really used. This also means the text put into the template is one of five fixed words, which
  // is why it needs no quoting there.
  if (std::find(kProbePages.begin(), kProbePages.end(), page) == kProbePages.end()) page = "memory";
  if (!desk.window().isOpen()) return writeJSON(w, 200, kNoWindow);
  const std::string js = replaceAll(kUIProbeScriptTemplate, "__PAGE__", page);
  desk.window().evalScript(js);
  writeJSON(w, 200, Json{{"ok", true}, {"page", page}, {"js", js}});
}

void handleUIReport(Desktop& desk, const Request& r, ReplyWriter& w) {
  // A request without value only reads: record ignores the empty text and returns the last report.
  // Until one has come, value is empty and at is kZeroTimeRFC3339.
  const UIReport::Snapshot report = desk.uiReport().record(r.queryOr("value"));
  const bool never = report.at == std::chrono::system_clock::time_point{};
  writeJSON(w, 200, Json{{"value", report.value}, {"at", never ? kZeroTimeRFC3339 : rfc3339Local(report.at)}});
}

void handleQuit(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  // Runs on the request's own thread, so the reply waits until the hook has returned.
  desk.beforeQuit();
  writeJSON(w, 200, Json{{"ok", true}});
  spawnGuarded("quit", [&desk] {
    std::this_thread::sleep_for(200ms);
    WindowHost& win = desk.window();
    if (win.isOpen()) {
      // The placement has to be captured before destroy() below, while there is still a window to
      // measure.
      const WindowState st = win.captureState();
      if (st.valid) win.saveState(st);
    }
    win.destroy();
    desk.quit().close();
    // Shutdown runs in a task of its own, after the window is destroyed and the quit channel
    // closed; the process exits with code 0 once shutdown has returned and 300 ms more have
    // passed.
    spawnGuarded("quit.shutdown", [&desk] {
      desk.shutdown();
      std::this_thread::sleep_for(300ms);
      desk.exitProcess(0);
    });
  });
}

}  // namespace

void syncWindowTitle(Desktop& desk, const std::string& name) {
  // Trimming serves only this test; the title is set to name as given, outer spaces included.
  if (trimSpace(name).empty()) return;
  if (!desk.window().isOpen()) return;
  desk.window().setTitle(name);
  desk.window().evalScript("void 0;");
}

void registerShellRoutes(RouteTable& table) {
  table.add("/api/version", handleVersion);
  table.add("/api/window/save", handleWindowSave);
  table.add("/api/quit", handleQuit);
  table.add("/api/ui/scroll",
            [](Desktop& d, const Request& r, ReplyWriter& w) { handleElementAction(d, r, w, false); });
  table.add("/api/window/drag", handleWindowDrag);
  table.add("/api/window/dragend", handleWindowDragEnd);
  table.add("/api/window/min", handleWindowMin);
  table.add("/api/window/max", handleWindowMax);
  table.add("/api/window/close", handleWindowClose);
  table.add("/api/window/state", handleWindowState);
  table.add("/api/window/theme", handleWindowTheme);
  table.add("/api/ui/click",
            [](Desktop& d, const Request& r, ReplyWriter& w) { handleElementAction(d, r, w, true); });
  table.add("/api/ui/probe", handleUIProbe);
  table.add("/api/ui/dpr", handleUIReport);
  table.add("/api/ui/nav", handleUINav);
}

}  // namespace velkin
