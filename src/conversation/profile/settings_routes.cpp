/*
 * Serves the settings page's HTTP routes: reading and saving the configuration, choosing a WSL
 * distribution, autostart, logs, worker figures and the model test. Handlers check the method
 * where it matters, decode the body, call the module that owns the setting and answer in JSON.
 * Undecodable bodies get status 400, while a setting that is refused or cannot be stored gets 200
 * with "ok" false. A successful change of configuration or distribution ends by handing the new
 * settings to the supervisor through ReconfigureLater.
 */
#include "conversation/profile/settings_routes.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/record_decode.h"
#include "common/task_group.h"
#include "common/text.h"
#include "conversation/diagnostics/log_view.h"
#include "conversation/gateway/supervisor.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/profile/memory_wiring.h"
#include "conversation/profile/model_id.h"
#include "conversation/profile/model_settings.h"
#include "conversation/profile/model_test.h"
#include "conversation/profile/model_yaml_direct.h"
#include "conversation/profile/settings_state.h"
#include "conversation/profile/tavik_config.h"
#include "living/kit/route_registry.h"
#include "platform/autostart.h"
#include "platform/py_worker.h"
#include "platform/wsl_env.h"
#include "platform/wsl_host.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

#include <charconv>
#include <optional>
#include <vector>

namespace velkin {

namespace {

constexpr std::size_t kModelTestBodyCap = 32768;
constexpr int kMaxPort = 65535;
// settingsForDistro compares against these two to tell whether the paths were ever customised.
constexpr const char* kDefaultRoot = "/root/velkin-v051";
constexpr const char* kDefaultProfile = "/root/.velkin-rc1";

void writeBadJSON(ReplyWriter& w) { writeJSON(w, 400, Json{{"ok", false}, {"reason", "BAD_JSON"}}); }

void writeRefused(ReplyWriter& w, std::string_view error) {
  writeJSON(w, 200, Json{{"ok", false}, {"reason", shortErr(error)}});
}

// ---- GET /api/config ----

std::string recallWindowLabel(std::int64_t seconds) {
  // Each bound is inclusive: 3600 is still within the hour, 3601 already gets the six-hour label.
  // Beyond 604800 seconds (7 days) the window counts as long-term.
  if (seconds <= 3600) return "1 小时内";
  if (seconds <= 21600) return "6 小时内";
  if (seconds <= 86400) return "1 天内";
  if (seconds <= 604800) return "7 天内";
  return "长期";
}

// One unreadable part does not spoil the reply: "ok" stays true, and a failed model or tavik read
// adds its own error member beside the values.
void writeConfig(Desktop& desk, ReplyWriter& w) {
  const Config cfg = desk.config().current();
  const Result<ModelSettings> model = ReadModel(desk.py(), cfg);
  // Only a successful, non-blank read updates the known id, so a failed read does not wipe the one
  // remembered earlier.
  if (model.ok() && !trimmed(model->model).empty()) desk.settings().setKnownModelID(model->model);
  const TavikRead tavik = ReadTavik(desk.wsl(), cfg);
  const MemoryWiring wiring = ReadWiring(desk.wsl(), cfg);

  OrderedJson reply = OrderedJson::object();
  reply["ok"] = true;
  reply["config"] = configJson(cfg);
  reply["model"] = recordJson(model.ok() ? model.value() : ModelSettings{});
  reply["tavik"] = recordJson(tavik.config);
  reply["wiring"] = OrderedJson{{"anchor_seconds", wiring.windowSeconds},
                                {"label", recallWindowLabel(wiring.windowSeconds)}};
  if (!model.ok()) reply["model_error"] = errText(model.error());
  if (!tavik.status.ok()) reply["tavik_error"] = errText(tavik.status.error());
  writeJSON(w, 200, reply);
}

// ---- POST /api/config ----

struct ConfigPayload {
  // postConfig leaves a part alone when its member is null, so a client may send only the parts it
  // wants changed.
  Json model;  // null when absent
  std::string apiKey;
  Json tavik;
  Json paths;
  // Optional rather than a plain number, so that a sent 0 differs from a member that was left out.
  std::optional<std::int64_t> anchorSeconds;
};

// Decodes one member of the payload that is itself a record; a value that is not an object (or
// a field of the wrong type) fails.
template <class R>
bool decodeMember(const Json& value, R& record) {
  // decodeRecord works on text, hence the dump of a value that is already parsed.
  return value.is_object() && decodeRecord(dumpJson(value), record).ok();
}

// The settings the paths member asks for, over the current ones; the first failed check.
Result<Config> requestedPaths(const Config& current, const Json& paths) {
  // Starts blank instead of from the current settings, so that left-out members can be recognised.
  // distro, dayRoot, dayPort and editorPort then fall back to the current values. port does not:
  // left out, it stays 0 and fails its check. The two flags stay false unless the payload sets
  // them.
  Config sent{.distro = "", .root = "", .profile = "", .port = 0, .dayRoot = "", .dayPort = 0,
              .editorPort = 0, .closeToTray = false, .autoStartGateway = false};
  if (!decodeMember(paths, sent)) return Error{"BAD_JSON"};
  Config next = sent;
  if (trimmed(next.distro).empty()) next.distro = current.distro;
  if (trimmed(next.dayRoot).empty()) next.dayRoot = current.dayRoot;
  // A port below 1 stands for "keep the current one", which is why the later checks on these two
  // ports test only the upper bound.
  if (next.dayPort < 1) next.dayPort = current.dayPort;
  if (next.editorPort < 1) next.editorPort = current.editorPort;
  if (Status s = validateWSLDistro(next.distro); !s.ok()) return Error{s.error()};
  if (Status s = validateWSLPosixPath(next.root); !s.ok()) return Error{"Root " + s.error()};
  if (Status s = validateWSLPosixPath(next.profile); !s.ok()) return Error{"Profile " + s.error()};
  // Blank is accepted here; it can remain only when the current dayRoot is blank as well.
  if (!next.dayRoot.empty() && !validateWSLPosixPath(next.dayRoot).ok()) return Error{"DayRoot 路径格式无效"};
  if (next.port < 1 || next.port > kMaxPort) return Error{"Port 端口无效（1–65535）"};
  if (next.dayPort > kMaxPort) return Error{"DayPort 端口无效（1–65535）"};
  if (next.editorPort > kMaxPort) return Error{"EditorPort 端口无效（1–65535）"};
  return next;
}

// Reads the settings afresh, so postConfig must save new paths first for the model to land in the
// new profile. A Windows profile takes the direct route, which gets no API key.
Status writeModel(Desktop& desk, const ModelSettings& model, const std::string& apiKey) {
  const Config cfg = desk.config().current();
  if (isWindowsProfile(cfg)) return writeModelDirect(desk.wsl(), cfg, model);
  return WriteModel(desk.py(), cfg, model, apiKey);
}

// Works in three stages: decode everything, write each part, then announce. Errors in the writing
// stage are collected rather than returned at once, so one failing part does not keep the others
// from being saved, and the client sees them together.
void postConfig(Desktop& desk, const Request& r, ReplyWriter& w) {
  ConfigPayload payload;
  RecordFields body;
  body.add("model", payload.model)
      .add("api_key", payload.apiKey)
      .add("tavik", payload.tavik)
      .add("paths", payload.paths)
      .add("anchor_seconds", payload.anchorSeconds);
  if (!decodeFirstJSONValue(w, r, kSettingsBodyCap, body)) return writeBadJSON(w);
  ModelSettings model;
  TavikConfig tavik;
  // Both records are decoded before anything is stored, so a malformed body changes nothing.
  if ((!payload.model.is_null() && !decodeMember(payload.model, model)) ||
      (!payload.tavik.is_null() && !decodeMember(payload.tavik, tavik))) {
    return writeBadJSON(w);
  }
  // Three states: empty when no paths were sent, an error when a check failed, otherwise the
  // settings to save. Only the BAD_JSON error ends the request here; other path errors join the
  // list below, and the remaining parts are still written.
  std::optional<Result<Config>> paths;
  if (!payload.paths.is_null()) {
    paths = requestedPaths(desk.config().current(), payload.paths);
    if (!paths->ok() && paths->error() == "BAD_JSON") return writeBadJSON(w);
  }

  // Has to be read before the model is written, or the comparison below would set the new id
  // against itself.
  const std::string previousModel = readKnownOrDiskModelID(desk);
  std::vector<std::string> errors;
  if (paths) {
    if (!paths->ok()) {
      errors.push_back(paths->error());
    } else if (Status s = desk.config().save(paths->value()); !s.ok()) {
      errors.push_back("保存路径失败：" + shortErr(s.error()));
    }
  }
  bool modelChanged = false;
  if (!payload.model.is_null()) {
    if (Status s = writeModel(desk, model, payload.apiKey); !s.ok()) {
      // A blank model id is still written, but it neither replaces the known id nor counts as a
      // change.
      errors.push_back("保存模型失败：" + shortErr(s.error()));
    } else if (const std::string id = trimmed(model.model); !id.empty()) {
      desk.settings().setKnownModelID(id);
      modelChanged = id != previousModel;
    }
  }
  // Read again because the paths may just have been saved; the switches and the recall window
  // belong in the profile now in force.
  const Config cfg = desk.config().current();
  if (!payload.tavik.is_null()) {
    if (Status s = WriteTavik(desk.wsl(), cfg, tavik); !s.ok()) errors.push_back("保存开关失败：" + shortErr(s.error()));
  }
  if (payload.anchorSeconds) {
    if (Status s = WriteWiring(desk.wsl(), cfg, *payload.anchorSeconds); !s.ok()) {
      errors.push_back("保存召回窗口失败：" + shortErr(s.error()));
    }
  }
  // With any error there is no carrier check and no reconfiguration, yet the parts that were
  // written stay written.
  if (!errors.empty()) return writeJSON(w, 200, Json{{"ok", false}, {"errors", errors}});

  // The task may outlive this request, so it takes its own copy of the id; the phone client is
  // held by reference and must outlive the task.
  if (modelChanged) {
    // On the readers' tasks, which the desktop joins before the phone client goes.
    desk.readers().tasks().spawn("settings.carrier",
                                 [&phone = desk.phone(), id = trimmed(model.model)] {
      notifyModelCarrierCheck(phone, {id});
    });
  }
  desk.sup().ReconfigureLater(cfg);
  writeJSON(w, 200, Json{{"ok", true}, {"restarting", true}});
}

void handleConfig(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  if (r.method == "GET") return writeConfig(desk, w);
  postConfig(desk, r, w);
}

// ---- /api/env ----

void handleEnv(Desktop& desk, const Request&, ReplyWriter& w) {
  writeJSON(w, 200, detectWSLEnv(desk.wsl(), desk.config().current().distro).toJson());
}

// The settings for the suggested distribution: the built-in default paths move under its home
// when no default install is found in it and its home is not /root.
Config settingsForDistro(WslHost& host, Config cfg, const std::string& distro) {
  // Set before the early returns below, so each of them still yields the new distribution, just
  // with unchanged paths.
  cfg.distro = distro;
  // One customised path is enough to leave them both as they are.
  if (cfg.root != kDefaultRoot || cfg.profile != kDefaultProfile) return cfg;
  // Either file counts as an install at the default paths, and moving the paths would then lead
  // away from it.
  const bool installed = host.shareExists(host.sharePath(distro, std::string(kDefaultRoot) + "/MANIFEST.json")) ||
                         host.shareExists(host.sharePath(distro, std::string(kDefaultProfile) + "/tavik/config.json"));
  if (installed) return cfg;
  const std::string home = detectWSLHome(host, distro);
  // An unknown home gives nothing to build paths from, and for /root the defaults already fit.
  if (home.empty() || home == "/root") return cfg;
  const DefaultPaths paths = resolveDefaultPathsForHome(home);
  cfg.root = paths.root;
  cfg.profile = paths.profile;
  cfg.dayRoot = paths.dayRoot;
  return cfg;
}

void handleEnvUseSuggested(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  const Config current = desk.config().current();
  const WSLEnv env = detectWSLEnv(desk.wsl(), current.distro);
  // Nothing is saved without a suggestion; the reply carries the detection's own error as the
  // reason.
  if (env.suggested.empty()) return writeJSON(w, 200, Json{{"ok", false}, {"reason", env.error}});
  const Config next = settingsForDistro(desk.wsl(), current, env.suggested);
  if (Status s = desk.config().save(next); !s.ok()) return writeRefused(w, s.error());
  desk.sup().ReconfigureLater(next);
  writeJSON(w, 200, Json{{"ok", true}, {"distro", env.suggested}, {"restarting", true}});
}

// ---- /api/autostart ----

void handleAutostart(Desktop&, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  if (r.method == "GET") return writeJSON(w, 200, autostartStateJson(ReadAutostart()));
  // A body without "enabled" leaves this false and so turns autostart off.
  bool enabled = false;
  RecordFields body;
  body.add("enabled", enabled);
  if (!decodeFirstJSONValue(w, r, kSettingsBodyCap, body)) return writeBadJSON(w);
  if (Status s = SetAutostart(enabled); !s.ok()) return writeRefused(w, s.error());
  OrderedJson reply = OrderedJson::object();
  reply["ok"] = true;
  // Read back after the change, so the reply shows the state found rather than the one asked for.
  reply["state"] = autostartStateJson(ReadAutostart());
  writeJSON(w, 200, reply);
}

// ---- logs and the sidecar ----

// The requested line count: an integer as given, anything else 0 (which shows the default).
int requestedLines(const Request& r) {
  const std::string text = r.queryOr("lines");
  std::string_view digits = text;
  // std::from_chars accepts a minus sign but no plus, so a leading plus is removed by hand.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up: "20x" gives 0, as do an empty value and a number too large for
  // int. "-5" passes through as -5, left to ReadLog.
  return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() ? value : 0;
}

void handleLogs(Desktop& desk, const Request& r, ReplyWriter& w) {
  const LogView view =
      ReadLog(desk.wsl(), desk.config().current(), desk.appDataDir(), r.queryOr("name"), requestedLines(r));
  writeJSON(w, 200, recordJson(view));
}

void handleOpenLogDir(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  desk.openFolder(desk.appDataDir());
  writeJSON(w, 200, Json{{"ok", true}});
}

void handleSidecar(Desktop& desk, const Request&, ReplyWriter& w) {
  const PyWorkerStats stats = desk.py().Stats();
  writeJSON(w, 200, Json{{"up", stats.up}, {"served", stats.served}});
}

}  // namespace

void handleModelTest(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  ModelTestRequest request;
  RecordFields body;
  body.add("model", request.model).add("base_url", request.baseURL).add("api_key", request.apiKey);
  // Unlike the other routes, the code goes out under both "error" and "reason".
  if (!decodeJSONObjectBody(w, r, kModelTestBodyCap, true, body)) {
    return writeJSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
  }
  // Status 200 covers a failed test as well; the client has to look at "ok" in the object.
  writeJSON(w, 200, testModelEndpoint(desk.py(), desk.config().current(), request));
}

// The two routes that decode a body register kSettingsBodyCap, the same cap their handlers pass to
// the decoder; raising the limit means keeping both in step.
void registerSettingsRoutes(RouteTable& table) {
  table.add("/api/config", handleConfig, kSettingsBodyCap);
  table.add("/api/env", handleEnv);
  table.add("/api/env/use-suggested", handleEnvUseSuggested);
  table.add("/api/autostart", handleAutostart, kSettingsBodyCap);
  table.add("/api/logs", handleLogs);
  table.add("/api/openlogdir", handleOpenLogDir);
  table.add("/api/debug/sidecar", handleSidecar);
}

// Bound through the partner table without a cap; handleModelTest brings its own,
// kModelTestBodyCap, when it decodes the body.
void bindModelTestRoute(PartnerRouteBindings& bindings) { bindings.bind("/api/v05/model/test", handleModelTest); }

}  // namespace velkin
