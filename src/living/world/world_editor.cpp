/*
 * Keeps the editor process in step with the active town. A start request probes the port, then
 * compares the world package's record with the editor's bootstrap document, and launches the
 * editor if either check fails or a restart was asked for. The launch runs under the day runtime's
 * hold, which is released before the wait for the port. Failures come back as text in EditorStart,
 * whose url and port are filled in either way.
 */
#include "living/world/world_editor.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/loopback_http.h"
#include "common/port_probe.h"
#include "common/text.h"
#include "living/runtime/day_runtime.h"
#include "living/world/town_snippets.h"
#include "living/world/world_editor_pattern.h"
#include "living/world/world_package.h"
#include "platform/py_worker.h"
#include "platform/wsl_env.h"
#include "server/desktop.h"

#include <fmt/format.h>

#include <thread>

namespace velkin {

namespace {

constexpr int kDefaultEditorPort = 8766;
constexpr std::size_t kBootstrapCap = 2 * 1024 * 1024;
constexpr const char* kLaunchFailed = "启动世界编辑器失败：{}";
constexpr const char* kNotReady = "世界编辑器端口未就绪";

std::string trimmedString(const Json& object, std::string_view key) {
  if (!object.is_object()) return "";
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return "";
  return std::string(trimSpace(it->get<std::string>()));
}

// Returns a reference into the object, or to a shared null when the key is missing or the value is
// no object. Lookups can therefore be chained without checks, but the outer object must outlive
// the result.
const Json& member(const Json& object, std::string_view key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// Transport failure, a status other than 200, bad JSON and a non-object all give nullopt, which
// editorShowsWorld takes as a mismatch once the world has an id or a name.
std::optional<Json> readBootstrap(int port, std::chrono::milliseconds limit) {
  LoopbackRequest request;
  request.url = fmt::format("http://127.0.0.1:{}/api/bootstrap", port);
  request.timeout = limit;
  request.maxBody = kBootstrapCap;
  const LoopbackReply reply = loopbackExchange(request);
  if (reply.failed() || reply.status != 200) return std::nullopt;
  Result<Json> doc = parseJson(reply.body);
  if (!doc.ok() || !doc->is_object()) return std::nullopt;
  return std::move(doc).value();
}

Json launcherInput(const Config& cfg, int port, bool restart) {
  const std::string dayRoot(trimSpace(cfg.dayRoot));
  // A day root of /home/u/day puts the data in /home/u/.velkin-world-editor; with a blank day root
  // the profile's parent is used.
  const std::string home = posixParent(dayRoot.empty() ? cfg.profile : dayRoot);
  return Json{{"root", cfg.root},
              {"prof", cfg.profile},
              {"day_root", dayRoot},
              {"data_dir", home + "/.velkin-world-editor"},
              {"log_file", home + "/.velkin-world-editor.log"},
              {"port", port},
              {"restart", restart},
              {"pattern", worldEditorPattern(port)}};
}

}  // namespace

int editorPortOf(const Config& cfg) { return cfg.editorPort > 0 ? cfg.editorPort : kDefaultEditorPort; }

std::string editorAddress(int port) { return fmt::format("http://127.0.0.1:{}/", port); }

bool editorHTTPReady(int port, std::chrono::milliseconds limit) {
  if (port <= 0) return false;
  LoopbackRequest request;
  request.url = editorAddress(port);
  request.timeout = limit;
  request.maxBody = 4096;
  const LoopbackReply reply = loopbackExchange(request);
  return !reply.failed() && reply.status == 200;
}

// Compares ids first and names last. With world id "w1", active id "w1" and draft id "w2", the
// answer rests on whether the two names are equal.
bool editorShowsWorld(const Json& world, const std::optional<Json>& bootstrap) {
  if (!world.is_object()) return true;
  std::string worldId = trimmedString(world, "world_id");
  if (worldId.empty()) worldId = trimmedString(world, "id");
  const std::string worldName = trimmedString(world, "name");
  if (worldId.empty() && worldName.empty()) return true;
  if (!bootstrap) return false;
  const std::string activeId = trimmedString(*bootstrap, "active_world_id");
  const Json& meta = member(member(member(*bootstrap, "draft"), "package"), "meta");
  const std::string draftId = trimmedString(meta, "id");
  const std::string draftName = trimmedString(meta, "name");
  // A blank id on either side proves nothing, so the decision moves on to the draft.
  if (!worldId.empty() && !activeId.empty() && worldId != activeId) return false;
  // This draft is refused even when the active id matches.
  if (draftId == "cafe_sample") return false;
  // One missing id is enough to accept; names are compared only when both ids exist and differ.
  if (worldId.empty() || draftId.empty() || draftId == worldId) return true;
  return worldName.empty() || worldName == draftName;
}

bool editorMatchesCurrentWorld(Desktop& desk, int port) {
  const Config cfg = desk.config().current();
  if (port <= 0 || trimSpace(cfg.dayRoot).empty()) return true;
  const std::shared_ptr<const Json> bundle = desk.worldPackages().loadWorldPackageBundle(cfg);
  // With no bundle or no world record there is nothing to compare, and true avoids relaunching an
  // editor that already answers.
  if (!bundle) return true;
  const Json& world = member(*bundle, "world");
  if (!world.is_object()) return true;
  return editorShowsWorld(world, readBootstrap(port, desk.dayRuntime().timings().editorMatchLimit));
}

EditorStart ensureWorldEditorRunningOpts(Desktop& desk, bool restart) {
  const Config cfg = desk.config().current();
  const DayTimings& t = desk.dayRuntime().timings();
  EditorStart start{editorAddress(editorPortOf(cfg)), editorPortOf(cfg), ""};
  bool launch = restart || !editorHTTPReady(start.port, t.editorReadyProbe);
  // restart is raised too, because the launcher input must say that the editor now running is to
  // be replaced.
  if (!launch && !editorMatchesCurrentWorld(desk, start.port)) restart = launch = true;
  if (launch) {
    const std::string snippet = pyScriptWithInput(worldEditorLaunchSnippet(), launcherInput(cfg, start.port, restart));
    // Result needs a value before the inner scope assigns it; the scope itself limits the hold to
    // the launch.
    Result<std::string> out = Error{""};
    {
      DayRuntime::Hold hold = desk.dayRuntime().hold();
      out = runPyOnce(desk.wsl(), snippet, t.editorLaunchLimit, cfg);
    }
    if (!out.ok()) {
      // The script carries its input, so the error text is redacted against the snippet before it
      // is shortened for the user.
      start.error = fmt::format(kLaunchFailed, shortErr(redactSnippetInput(out.error(), snippet)));
      return start;
    }
    const auto deadline = std::chrono::steady_clock::now() + t.editorReadyWait;
    while (std::chrono::steady_clock::now() < deadline && !editorHTTPReady(start.port, t.editorReadyProbe)) {
      std::this_thread::sleep_for(t.editorReadyPause);
    }
  }
  // This last probe decides for both paths, so an editor that comes up just as the deadline passes
  // still counts as ready.
  if (!editorHTTPReady(start.port, t.editorReadyProbe)) start.error = kNotReady;
  return start;
}

bool editorRunning(Desktop& desk) {
  const Config cfg = desk.config().current();
  const int port = editorPortOf(cfg);
  // An open port counts even without an HTTP 200, for instance while the server is still starting.
  return editorHTTPReady(port, desk.dayRuntime().timings().editorReadyProbe) ||
         portOpenTimeout(port, desk.dayRuntime().timings().probe);
}

}  // namespace velkin
