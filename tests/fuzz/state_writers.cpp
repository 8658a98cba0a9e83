#include "state_writers.h"

#include "app/config_store.h"
#include "conversation/channels/channels.h"
#include "conversation/sessions/current_session.h"
#include "conversation/gateway/gateway_key.h"
#include "conversation/gateway/gateway_launch_files.h"
#include "conversation/identity/identity_file.h"
#include "conversation/identity/identity_store.h"
#include "conversation/profile/memory_wiring.h"
#include "conversation/profile/model_yaml_direct.h"
#include "conversation/profile/proactive_config.h"
#include "conversation/sessions/session_titles.h"
#include "conversation/identity/persona_text.h"
#include "conversation/profile/tavik_config.h"
#include "conversation/talk/ephemeral_turn_hint.h"
#include "common/config.h"
#include "common/decimal.h"
#include "common/files.h"
#include "common/json.h"
#include "common/record_decode.h"
#include "features/stage/ink_dial.h"
#include "features/stage/paper_lots.h"
#include "features/stage/window_roof_store.h"
#include "features/works/reading_bind.h"
#include "lifecycle/bootstrap_script.h"
#include "lifecycle/native_setup.h"
#include "lifecycle/suitcase_archive.h"
#include "platform/desktop_entry.h"
#include "living/stores/companion_stores.h"
#include "platform/py_worker.h"
#include "platform/wsl_host.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <stdexcept>

#include <unistd.h>

namespace velkin {

namespace {

// ---- shared by the writers ----

LocalWslHost& host() {
  static LocalWslHost h;
  return h;
}

// A backend profile in the folder, as the desktop's settings name it.
Config profileConfig(const std::string& dir) {
  Config cfg;
  cfg.distro = host().distroName();
  cfg.profile = joinPath(dir, "profile");
  return cfg;
}

std::string profilePath(const std::string& dir, const std::string& relative) {
  return joinPath(joinPath(dir, "profile"), relative);
}

void mustWrite(const std::string& path, std::string_view bytes) {
  if (!makeDirs(dirName(path), 0700).ok() || !writeFileAtomic(path, bytes, 0600).ok()) {
    throw std::runtime_error("cannot lay out " + path);
  }
}

// The number after a prefix, as the whole rest of the text.
std::optional<std::uint64_t> numberAfter(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  const auto n = parseDecimalInt64(text.substr(prefix.size()));
  if (!n || *n < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*n);
}

// The version of a text written as prefix, the version's digits and (version % modulo) pad characters.
std::optional<std::uint64_t> numberWithPadding(std::string_view text, std::string_view prefix, char pad,
                                               std::uint64_t modulo) {
  const auto digitsEnd = std::min(text.find(pad, prefix.size()), text.size());
  const auto v = numberAfter(text.substr(0, digitsEnd), prefix);
  if (!v || text.size() - digitsEnd != *v % modulo || text.find_first_not_of(pad, digitsEnd) != std::string_view::npos) {
    return std::nullopt;
  }
  return v;
}

std::optional<Json> objectOf(std::string_view bytes) {
  Result<Json> doc = parseJson(bytes);
  if (!doc.ok() || !doc->is_object()) return std::nullopt;
  return std::move(doc).value();
}

// ---- config.json ----

// Versions differ in length as well as in content, so that a mixture of two would show.
Config settingsVersion(std::uint64_t version) {
  Config cfg;
  cfg.root = "/srv/velkin-" + std::to_string(version);
  cfg.profile = "/srv/profile-" + std::string(version % 700, 'p');
  cfg.port = static_cast<int>(version % 60000) + 1;
  cfg.closeToTray = version % 2 == 0;
  return cfg;
}

StateWriter settingsWriter() {
  StateWriter w;
  w.name = "config_json";
  w.files = {"config.json"};
  w.prepare = [](const std::string& dir) { mustWrite(configFilePath(dir), dumpJson(configJson(settingsVersion(0)), 2)); };
  w.write = [](const std::string& dir, std::uint64_t v) { return saveConfigIn(dir, settingsVersion(v)).ok(); };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    Config cfg;
    if (!decodeRecord(bytes, cfg).ok()) return std::nullopt;
    const auto v = numberAfter(cfg.root, "/srv/velkin-");
    if (!v || bytes != dumpJson(configJson(settingsVersion(*v)), 2)) return std::nullopt;
    return v;
  };
  return w;
}

// ---- the backend profile's tavik/config.json ----

const Json kUntouchedByTavik = {{"keep", {1, 2, 3}}, {"note", "the engine's own"}};

StateWriter tavikWriter() {
  StateWriter w;
  w.name = "tavik_config";
  w.files = {"profile/tavik/config.json"};
  w.prepare = [](const std::string& dir) {
    mustWrite(profilePath(dir, "tavik/config.json"),
              dumpJson(Json{{"owner", "owner-0"}, {"extra", kUntouchedByTavik}, {"life", true}}, 2));
  };
  w.write = [](const std::string& dir, std::uint64_t v) {
    TavikConfig wanted;
    wanted.owner = "owner-" + std::to_string(v);
    wanted.memory = v % 2 == 1;
    wanted.bindings["qq"] = std::vector<std::string>(v % 50, "qq:" + std::to_string(v));
    return WriteTavik(host(), profileConfig(dir), wanted).ok();
  };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto doc = objectOf(bytes);
    if (!doc || doc->value("extra", Json()) != kUntouchedByTavik) return std::nullopt;
    const auto v = numberAfter(doc->value("owner", ""), "owner-");
    if (!v) return std::nullopt;
    if (*v > 0 && doc->value("memory", false) != (*v % 2 == 1)) return std::nullopt;
    return v;
  };
  return w;
}

// ---- the memory wiring file ----

constexpr std::uint64_t kWiringBase = 60;  // the smallest window a write keeps

StateWriter wiringWriter() {
  StateWriter w;
  w.name = "memory_wiring";
  w.files = {"profile/tavik/state/config/memory-wiring.json"};
  w.prepare = [](const std::string& dir) {
    mustWrite(profilePath(dir, "tavik/state/config/memory-wiring.json"),
              dumpJson(Json{{"resolver_anchor_window_seconds", kWiringBase}, {"keep_me", "x"}}));
  };
  w.write = [](const std::string& dir, std::uint64_t v) {
    return WriteWiring(host(), profileConfig(dir), static_cast<std::int64_t>(kWiringBase + v)).ok();
  };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto doc = objectOf(bytes);
    if (!doc || doc->value("keep_me", "") != "x") return std::nullopt;
    const auto window = doc->find("resolver_anchor_window_seconds");
    if (window == doc->end() || !window->is_number_unsigned() || window->get<std::uint64_t>() < kWiringBase) {
      return std::nullopt;
    }
    return window->get<std::uint64_t>() - kWiringBase;
  };
  return w;
}

// ---- the gateway key in .env: written once, when the file has no key ----

constexpr std::string_view kKeylessEnv = "# settings of the gateway\nOTHER_SETTING=1";
constexpr std::string_view kKeyLine = "\nAPI_SERVER_KEY=";

StateWriter gatewayKeyWriter() {
  StateWriter w;
  w.name = "gateway_key_env";
  w.files = {"profile/.env"};
  w.repeats = false;
  w.prepare = [](const std::string& dir) { mustWrite(profilePath(dir, ".env"), kKeylessEnv); };
  w.beforeRound = w.prepare;
  w.write = [](const std::string& dir, std::uint64_t) { return APIKey(host(), profileConfig(dir)).ok(); };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    if (bytes == kKeylessEnv) return 0;
    if (!bytes.starts_with(kKeylessEnv)) return std::nullopt;
    std::string_view rest = bytes.substr(kKeylessEnv.size());
    if (!rest.starts_with(kKeyLine) || !rest.ends_with('\n')) return std::nullopt;
    rest = rest.substr(kKeyLine.size(), rest.size() - kKeyLine.size() - 1);
    if (rest.size() != 32 || rest.find_first_of("\n=") != std::string_view::npos) return std::nullopt;
    return 1;
  };
  return w;
}

// ---- the proactive reminder settings: two files with the same content ----

ProactiveConfig proactiveVersion(std::uint64_t v) {
  ProactiveConfig cfg;
  cfg.enabled = v % 2 == 0;
  cfg.quietStart = fmt::format("{:02}:{:02}", v % 24, v % 60);
  for (std::uint64_t i = v % kMaxDismissedIDs; i > 0; --i) cfg.dismissedIDs.push_back("older-" + std::to_string(i));
  cfg.dismissedIDs.push_back("id-" + std::to_string(v));
  return cfg;
}

StateWriter proactiveWriter() {
  StateWriter w;
  w.name = "proactive_store";
  w.files = {".velkin-v07-proactive.json", "proactive.json"};
  auto save = [](const std::string& dir, std::uint64_t v) {
    const ProactiveConfig cfg = proactiveVersion(v);
    saveProactiveConfig(dir, cfg.enabled, cfg.quietStart, cfg.quietEnd, cfg.dismissedIDs);
    return true;  // the store logs its failures; a failed write shows in the files
  };
  w.prepare = [save](const std::string& dir) { save(dir, 0); };
  w.write = save;
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    ProactiveConfig cfg;
    if (!decodeRecord(bytes, cfg).ok() || cfg.dismissedIDs.empty()) return std::nullopt;
    const auto v = numberAfter(cfg.dismissedIDs.back(), "id-");
    if (!v || bytes != dumpJson(proactiveConfigJson(proactiveVersion(*v)), 2)) return std::nullopt;
    return v;
  };
  return w;
}

// ---- the current-session file ----

StateWriter sessionWriter() {
  StateWriter w;
  w.name = "session_file";
  w.files = {"profile/.velkin-session.json"};
  auto save = [](const std::string& dir, std::uint64_t v) {
    const std::string id = "session-" + std::to_string(v) + std::string(v % 90, 's');
    return ensureSession(host(), profileConfig(dir), id) == id;  // a failed write shows in the file
  };
  w.prepare = [save](const std::string& dir) { save(dir, 0); };
  w.write = save;
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const Result<OrderedJson> doc = parseOrderedJson(bytes);
    if (!doc.ok() || !doc->is_object() || doc->size() != 2 || doc->begin().key() != "id") return std::nullopt;
    const auto started = doc->find("started_at");
    if (started == doc->end() || !started->is_string() || started->get<std::string>().empty()) return std::nullopt;
    const auto v = numberWithPadding(doc->value("id", ""), "session-", 's', 90);
    if (!v || bytes != dumpJson(*doc, 2)) return std::nullopt;
    return v;
  };
  return w;
}

// ---- the identity file and SOUL.md, written together by a rename ----

std::string identityName(std::uint64_t v) { return "小雾" + std::to_string(v); }
std::string identityPronoun(std::uint64_t v) { return v % 2 == 0 ? "她" : "他"; }

StateWriter identityWriter() {
  StateWriter w;
  w.name = "identity_and_soul";
  w.files = {"profile/.velkin-desktop.json", "profile/SOUL.md"};
  auto rename = [](const std::string& dir, std::uint64_t v) {
    return WriteIdentity(host(), profileConfig(dir), identityName(v), identityPronoun(v)).ok();
  };
  w.prepare = [rename](const std::string& dir) {
    if (!rename(dir, 0)) throw std::runtime_error("cannot lay out the identity in " + dir);
  };
  w.write = rename;
  w.versionOf = [](const std::string&, const std::string& file, std::string_view bytes) -> std::optional<std::uint64_t> {
    if (file.ends_with("SOUL.md")) {
      // The generated persona names the companion in its first line: "你叫<name>。..."
      const auto v = numberAfter(bytes.substr(0, std::min(bytes.find("。"), bytes.size())), "你叫小雾");
      if (!v || bytes != renderSOUL(identityName(*v), identityPronoun(*v))) return std::nullopt;
      return v;
    }
    Identity stored;
    if (!decodeRecord(bytes, stored).ok()) return std::nullopt;
    const auto v = numberAfter(stored.name, "小雾");
    if (!v || bytes != dumpJson(recordJson(Identity{identityName(*v), identityPronoun(*v),
                                                    hashText(renderSOUL(identityName(*v), identityPronoun(*v)))}),
                                2)) {
      return std::nullopt;
    }
    return v;
  };
  return w;
}

// ---- gateway.sh, written before every launch ----

Config launchVersion(std::uint64_t v) {
  Config cfg;
  cfg.root = "/srv/velkin-" + std::to_string(v) + "/" + std::string(v % 500, 'r');
  cfg.profile = "/srv/profile";
  return cfg;
}

StateWriter launchScriptWriter() {
  StateWriter w;
  w.name = "gateway_script";
  w.files = {"gateway.sh"};
  w.prepare = [](const std::string& dir) {
    if (!writeGatewayScript(dir, launchVersion(0)).ok()) throw std::runtime_error("cannot lay out gateway.sh in " + dir);
  };
  w.write = [](const std::string& dir, std::uint64_t v) { return writeGatewayScript(dir, launchVersion(v)).ok(); };
  w.versionOf = [](const std::string& dir, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto at = bytes.find("/srv/velkin-");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = bytes.substr(at);
    const auto v = numberAfter(rest.substr(0, std::min(rest.find('/', 1 + rest.find('-')), rest.size())), "/srv/velkin-");
    if (!v) return std::nullopt;
    const Result<std::string> script = gatewayScript(dir, launchVersion(*v));
    if (!script.ok() || bytes != *script) return std::nullopt;
    return v;
  };
  return w;
}

// ---- the start banners appended to gateway.log, one a launch ----

constexpr std::string_view kBannerStart = "\n=== gateway start ";
constexpr std::string_view kBannerEnd = " ===\n";

StateWriter gatewayLogWriter() {
  StateWriter w;
  w.name = "gateway_log_banner";
  w.files = {"gateway.log"};
  w.prepare = [](const std::string& dir) { mustWrite(joinPath(dir, "gateway.log"), ""); };
  w.write = [](const std::string& dir, std::uint64_t) {
    return openGatewayLog(dir, std::chrono::system_clock::now()).ok();
  };
  // The number of whole banners. A banner may also stand cut short: the kernel ends an append
  // that crosses a page boundary early when SIGKILL is pending, so one write of a few dozen
  // bytes is not whole every time. A cut banner still begins with its line feed and is followed
  // only by the next banner or the end, so every later banner starts on its own line; anything
  // else in the file is no version. The file is read piece by piece: each begins with a line
  // feed and is a whole banner (through its own closing line feed) or the start of one, cut
  // anywhere, even inside "=== gateway start", before the next line feed or the end.
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    std::uint64_t banners = 0;
    while (!bytes.empty()) {
      if (bytes.front() != '\n') return std::nullopt;
      const std::size_t lineEnd = bytes.find('\n', 1);
      if (lineEnd != std::string_view::npos) {
        const std::string_view line = bytes.substr(0, lineEnd + 1);
        if (line.size() >= kBannerStart.size() + kBannerEnd.size() && line.starts_with(kBannerStart) &&
            line.ends_with(kBannerEnd)) {
          ++banners;
          bytes.remove_prefix(line.size());
          continue;
        }
      }
      // A cut banner: everything before the next line feed, or the rest.
      const std::string_view cut = bytes.substr(0, lineEnd == std::string_view::npos ? bytes.size() : lineEnd);
      if (!kBannerStart.starts_with(cut) && !cut.starts_with(kBannerStart)) return std::nullopt;
      bytes.remove_prefix(cut.size());
    }
    return banners;
  };
  return w;
}

// ---- config.json saved by the running desktop, with an environment override active ----

constexpr std::string_view kFileRoot = "/srv/velkin-file";
constexpr std::string_view kOverriddenRoot = "/srv/velkin-override";

// The store as the desktop builds it when VELKIN_ROOT overrides the file's root; a save must
// keep the file's root and write every other field.
StateWriter configStoreWriter() {
  StateWriter w;
  w.name = "config_store_save";
  w.files = {"config.json"};
  auto fileForm = [](std::uint64_t v) {
    Config cfg = settingsVersion(v);
    cfg.root = std::string(kFileRoot);
    cfg.dayRoot = "/srv/day-" + std::to_string(v);
    return cfg;
  };
  w.prepare = [fileForm](const std::string& dir) { mustWrite(configFilePath(dir), dumpJson(configJson(fileForm(0)), 2)); };
  w.write = [fileForm](const std::string& dir, std::uint64_t v) {
    LoadedConfig loaded{.file = fileForm(0), .effective = fileForm(0)};
    loaded.effective.root = std::string(kOverriddenRoot);
    FileConfigStore store(dir, loaded);
    Config running = fileForm(v);
    running.root = std::string(kOverriddenRoot);
    return store.save(running).ok() && store.current() == running;
  };
  w.versionOf = [fileForm](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    Config cfg;
    if (!decodeRecord(bytes, cfg).ok()) return std::nullopt;
    const auto v = numberAfter(cfg.dayRoot, "/srv/day-");
    if (!v || bytes != dumpJson(configJson(fileForm(*v)), 2)) return std::nullopt;
    return v;
  };
  return w;
}

// ---- config.yaml's model block, written without the backend's Python ----

constexpr std::string_view kModelYamlBase = "agent:\n  name: keep\nmodel:\n  default: \"m-0\"\n\nterminal:\n  shell: bash\n";

ModelSettings modelVersion(std::uint64_t v) {
  return ModelSettings{.model = "m-" + std::to_string(v), .provider = std::string(v % 300, 'p'),
                       .baseURL = "https://models.invalid/" + std::to_string(v)};
}

StateWriter modelDirectWriter() {
  StateWriter w;
  w.name = "model_yaml_direct";
  // The profile folder is named as a Windows one would be joined: "<profile>\config.yaml" is one
  // file name here, in the writers' folder.
  w.files = {"profile\\config.yaml"};
  w.prepare = [](const std::string& dir) { mustWrite(joinPath(dir, "profile\\config.yaml"), withModelBlock(kModelYamlBase, modelVersion(0))); };
  w.write = [](const std::string& dir, std::uint64_t v) {
    return writeModelDirect(host(), profileConfig(dir), modelVersion(v)).ok();
  };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto at = bytes.find("default: \"m-");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = bytes.substr(at + 9);
    const auto v = numberAfter(rest.substr(0, std::min(rest.find('"', 1), rest.size())), "\"m-");
    if (!v || bytes != withModelBlock(kModelYamlBase, modelVersion(*v))) return std::nullopt;
    return v;
  };
  return w;
}

// ---- the session titles ----

SessionTitles titlesVersion(std::uint64_t v) {
  SessionTitles titles;
  for (std::uint64_t i = 0; i < v % 40; ++i) titles["velkin-older-" + std::to_string(i)] = "旧的标题";
  titles["velkin-newest"] = "标题" + std::to_string(v);
  return titles;
}

StateWriter sessionTitlesWriter() {
  StateWriter w;
  w.name = "session_titles";
  w.files = {"profile/.velkin-sessions-meta.json"};
  auto save = [](const std::string& dir, std::uint64_t v) {
    return writeSessionTitles(host(), profileConfig(dir), titlesVersion(v)).ok();
  };
  w.prepare = [save](const std::string& dir) {
    if (!makeDirs(joinPath(dir, "profile"), 0700).ok() || !save(dir, 0)) throw std::runtime_error("cannot lay out the titles");
  };
  w.write = save;
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto doc = objectOf(bytes);
    if (!doc) return std::nullopt;
    const auto v = numberAfter(doc->value("velkin-newest", ""), "标题");
    if (!v) return std::nullopt;
    Json expected = Json::object();
    for (const auto& [id, title] : titlesVersion(*v)) expected[id] = title;
    if (bytes != dumpJson(expected, 2)) return std::nullopt;
    return v;
  };
  return w;
}

// ---- the ephemeral turn hint ----

StateWriter turnHintWriter() {
  StateWriter w;
  w.name = "turn_hint";
  w.files = {"day/phone/ephemeral_turn_hint.json"};
  auto hintConfig = [](const std::string& dir) {
    Config cfg = profileConfig(dir);
    cfg.dayRoot = joinPath(dir, "day") + "/";
    return cfg;
  };
  auto save = [hintConfig](const std::string& dir, std::uint64_t v) {
    writeEphemeralTurnHint(host(), hintConfig(dir), "  hint-" + std::to_string(v) + std::string(v % 500, 'h') + "\n");
    return true;  // best effort by design: a failed write shows in the file
  };
  w.prepare = [save](const std::string& dir) { save(dir, 0); };
  w.write = save;
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const Result<OrderedJson> doc = parseOrderedJson(bytes);
    if (!doc.ok() || !doc->is_object() || doc->size() != 3) return std::nullopt;
    const auto created = doc->find("created_at_unix");
    const auto guidance = doc->find("guidance");
    if (created == doc->end() || !created->is_number_integer() || guidance == doc->end() || !guidance->is_string()) {
      return std::nullopt;
    }
    const std::string text = guidance->get<std::string>();
    const auto v = numberWithPadding(text, "hint-", 'h', 500);
    if (!v) return std::nullopt;
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(created->get<std::int64_t>()));
    if (bytes != ephemeralTurnHintJson(text, at)) return std::nullopt;
    return v;
  };
  return w;
}

// ---- config.yaml's channel blocks, written by the backend's Python ----

// The file as the write snippet dumps it (PyYAML, keys in their order) for a token.
std::string channelYamlVersion(std::uint64_t v) {
  return fmt::format("agent:\n  name: keep\ngateway:\n  platforms:\n    telegram:\n      token: tok-{}{}\n      enabled: {}\n",
                     v, std::string(v % 100, 'x'), v % 2 == 0 ? "true" : "false");
}

StateWriter channelYamlWriter() {
  StateWriter w;
  w.name = "channel_yaml";
  w.files = {"profile/config.yaml"};
  w.roundsDivisor = 5;  // every round starts the backend's Python afresh
  w.prepare = [](const std::string& dir) {
    const std::string python = joinPath(dir, "root/vendor/ridiri/.venv/bin/python");
    if (!makeDirs(dirName(python), 0700).ok() || ::symlink("/usr/bin/python3", python.c_str()) != 0) {
      throw std::runtime_error("cannot lay out the backend's Python in " + dir);
    }
    mustWrite(profilePath(dir, "config.yaml"), channelYamlVersion(0));
  };
  w.write = [](const std::string& dir, std::uint64_t v) {
    static PyWorker py(host());  // one sidecar for the child's writes, as the desktop keeps one
    Config cfg = profileConfig(dir);
    cfg.root = joinPath(dir, "root");
    const std::string token = "tok-" + std::to_string(v) + std::string(v % 100, 'x');
    return SaveTelegram(py, cfg, v % 2 == 0, token).ok();
  };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto at = bytes.find("token: ");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view token = bytes.substr(at + 7, bytes.find('\n', at) - at - 7);
    const auto v = numberWithPadding(token, "tok-", 'x', 100);
    if (!v || bytes != channelYamlVersion(*v)) return std::nullopt;
    return v;
  };
  return w;
}

// ---- the day root's instance files, rewritten by the reading bind (the backend's Python) ----

// The backend's day-life module as the writer lays it out: the supply socket's answer names the
// artifact after the title it was given.
constexpr std::string_view kDayLifeModule = R"PY(
def supply_call(socket_path, operation, fields, timeout=10.0):
    return {"status": "OK", "artifact_id": fields["artifact"]["title"], "version_id": "v1"}
)PY";

std::string readingArtifact(std::uint64_t v) { return "read-" + std::to_string(v) + std::string(v % 50, 'p'); }

// The two files as the bind writes them for a version (sorted keys, two-space indent, a final
// line feed): instance.json, and one-day/instance.json with the id in its env too.
std::string instanceVersion(std::uint64_t v, bool oneDay) {
  const std::string id = readingArtifact(v);
  Json doc = oneDay ? Json{{"environment", {{"TAVIK_WORLD_HOME", "/day/home"}}},
                           {"env", {{"KEEP", "雾"}, {"TAVIK_LIFE_READING_ARTIFACT_ID", id}}}}
                    : Json{{"artifact_grant_id", "grant-1"}, {"subject", "tavik"}, {"supply_socket", "/run/supply.sock"},
                           {"workspace_id", "w-1"}, {"world_id", "雾町"}};
  doc["reading_artifact_id"] = id;
  return dumpJson(doc, 2) + "\n";
}

StateWriter readingBindWriter() {
  StateWriter w;
  w.name = "reading_bind";
  w.files = {"day/instance.json", "day/one-day/instance.json"};
  w.roundsDivisor = 5;  // every round starts the backend's Python afresh
  w.prepare = [](const std::string& dir) {
    const std::string python = joinPath(dir, "root/vendor/ridiri/.venv/bin/python");
    if (!makeDirs(dirName(python), 0700).ok() || ::symlink("/usr/bin/python3", python.c_str()) != 0) {
      throw std::runtime_error("cannot lay out the backend's Python in " + dir);
    }
    mustWrite(joinPath(dir, "root/components/life/scripts/day_life.py"), kDayLifeModule);
    mustWrite(joinPath(dir, "day/instance.json"), instanceVersion(0, false));
    mustWrite(joinPath(dir, "day/one-day/instance.json"), instanceVersion(0, true));
  };
  w.write = [](const std::string& dir, std::uint64_t v) {
    static PyWorker py(host());  // one sidecar for the child's writes, as the desktop keeps one
    Config cfg;
    cfg.distro = host().distroName();
    cfg.root = joinPath(dir, "root");
    cfg.dayRoot = joinPath(dir, "day");
    const ReadingBindInput input{.root = cfg.root, .dayRoot = cfg.dayRoot, .title = readingArtifact(v),
                                 .content = "正文", .opKey = "desk-read-init-" + std::to_string(v), .rebind = true};
    return runReadingBind(py, cfg, input, std::chrono::seconds(15)).kind == ReadingBindKind::bound;
  };
  w.versionOf = [](const std::string&, const std::string& file, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto doc = objectOf(bytes);
    if (!doc) return std::nullopt;
    const auto v = numberWithPadding(doc->value("reading_artifact_id", ""), "read-", 'p', 50);
    if (!v || bytes != instanceVersion(*v, file.find("one-day") != std::string::npos)) return std::nullopt;
    return v;
  };
  return w;
}

}  // namespace

// ---- the companion stores: the phrase book and the future questions ----

// The stores' clock stands still, so that every version has one exact form.
SystemTime storesClock() { return std::chrono::system_clock::from_time_t(1772327700); }

// A store file whose one row carries the version as "<prefix><digits>" plus (version % 90) pad
// characters in the field `key`, written the stores' way.
template <class Entry>
std::optional<std::uint64_t> companionVersion(std::string_view bytes, std::string_view schema, std::string_view prefix,
                                              const std::function<std::string(const Entry&)>& field) {
  const DecodedStore<Entry> decoded = decodeCompanionStore<Entry>(bytes);
  if (!decoded.decodes || decoded.items.size() != 1) return std::nullopt;
  const auto v = numberWithPadding(field(decoded.items.front()), prefix, '~', 90);
  if (!v || bytes != companionJSONBytes(companionStoreJson(decoded.items, schema))) return std::nullopt;
  return v;
}

std::string paddedVersion(std::string_view prefix, std::uint64_t v) {
  return std::string(prefix) + std::to_string(v) + std::string(v % 90, '~');
}

// One store as a kill-test writer: each write edits the file's one entry so that `field` carries
// the version (upsert is given the marked text).
template <class Entry>
StateWriter companionStoreWriter(std::string name, std::string schema, std::string prefix,
                                 std::function<bool(CompanionStores&, const std::string&)> upsert,
                                 std::function<std::string(const Entry&)> field) {
  StateWriter w;
  w.files = {"profile/tavik/" + name + ".json"};
  w.name = std::move(name);
  auto save = [upsert, prefix](const std::string& dir, std::uint64_t v) {
    FileConfigStore config(dir, profileConfig(dir));
    CompanionStores stores(host(), config, storesClock);
    return upsert(stores, paddedVersion(prefix, v));
  };
  w.prepare = [save](const std::string& dir) {
    if (!save(dir, 0)) throw std::runtime_error("cannot lay out the store in " + dir);
  };
  w.write = save;
  w.versionOf = [schema, prefix, field](const std::string&, const std::string&, std::string_view bytes) {
    return companionVersion<Entry>(bytes, schema, prefix, field);
  };
  return w;
}

StateWriter sharedPhrasesWriter() {
  return companionStoreWriter<SharedPhraseEntry>(
      "shared_phrases", std::string(kSharedPhrasesSchema), "义",
      [](CompanionStores& stores, const std::string& meaning) {
        return stores.upsertSharedPhrase("", "窗台", meaning, "").ok();  // the same phrase: an edit
      },
      [](const SharedPhraseEntry& e) { return e.meaning; });
}

StateWriter futureQuestionsWriter() {
  return companionStoreWriter<FutureQuestionEntry>(
      "future_questions", std::string(kFutureQuestionsSchema), "题",
      [](CompanionStores& stores, const std::string& title) {
        // The same work, version and question: an edit of the one entry.
        return stores
            .upsertFutureQuestion({.artifactID = "p1", .artifactTitle = title, .versionID = "v1", .question = "下一版呢？"})
            .ok();
      },
      [](const FutureQuestionEntry& e) { return e.artifactTitle; });
}

// ---- bootstrap.sh, the built-in install script written to the app-data folder when no copy is
// found: created once, never rewritten, so a torn copy would stay for good ----

StateWriter bootstrapScriptWriter() {
  StateWriter w;
  w.name = "bootstrap_script";
  w.files = {"bootstrap.sh"};
  w.mode = 0700;
  w.createsFile = true;
  w.repeats = false;
  w.prepare = [](const std::string& dir) { (void)removeFile(joinPath(dir, "bootstrap.sh")); };
  w.beforeRound = w.prepare;
  w.write = [](const std::string& dir, std::uint64_t) { return bootstrapScript("", dir).ok(); };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    if (bytes != embeddedBootstrapScript()) return std::nullopt;
    return 1;
  };
  return w;
}

// ---- the uninstall entry: the desktop entry that records the install folder an uninstall
// removes; a torn entry would lose the record ----

StateWriter uninstallEntryWriter() {
  constexpr const char* kEntry = "velkin-uninstall-entry.desktop";
  StateWriter w;
  w.name = "uninstall_entry";
  w.files = {kEntry};
  auto write = [kEntry](const std::string& dir, std::uint64_t version) {
    InstallPlaces places;
    places.uninstallEntry = joinPath(dir, kEntry);
    const std::string folder = "/home/u/Apps \"v\"\n" + std::to_string(version);
    return writeUninstallEntry(places, folder, folder + "/velkin").ok();
  };
  w.prepare = [write](const std::string& dir) { (void)write(dir, 0); };
  w.write = write;
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const DesktopEntryKeys keys = parseDesktopEntry(bytes);
    const std::optional<std::string> location = entryValue(keys, "X-Velkin-InstallLocation");
    const std::optional<std::string> size = entryValue(keys, "X-Velkin-EstimatedSize");  // the last key
    const std::string prefix = "/home/u/Apps \"v\"\n";
    if (!location || !size || *size != "10500" || !location->starts_with(prefix)) return std::nullopt;
    std::uint64_t version = 0;
    const std::string digits = location->substr(prefix.size());
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return version;
  };
  return w;
}

// ---- the room stage's ink dial and paper lots (the app-data folder) ----

constexpr std::array<const char*, 3> kInkDialModes = {"offline_zero", "micro_amber", "local_small_model"};

// Version N is written at N seconds past a fixed moment, which the file's updated_at names.
SystemTime stageVersionTime(std::uint64_t version) {
  return std::chrono::sys_days(std::chrono::year(2026) / 12 / 1) + std::chrono::seconds(version);
}

std::optional<std::uint64_t> stageVersionAt(const std::string& updatedAt) {
  const std::optional<SystemTime> t = parseRFC3339(updatedAt);
  if (!t || *t < stageVersionTime(0)) return std::nullopt;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(*t - stageVersionTime(0)).count());
}

StateWriter inkDialWriter() {
  StateWriter w;
  w.name = "ink_dial";
  w.files = {".velkin-v05-ink-dial.json"};
  w.createsFile = true;
  w.prepare = [](const std::string&) {};
  w.write = [](const std::string& dir, std::uint64_t v) {
    static InkDial dial;
    return dial.saveV05InkDialMode(dir, kInkDialModes[v % kInkDialModes.size()], stageVersionTime(v)).ok();
  };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto doc = objectOf(bytes);
    if (!doc) return std::nullopt;
    const auto v = stageVersionAt(doc->value("updated_at", ""));
    if (!v || bytes != inkDialFileBytes(kInkDialModes[*v % kInkDialModes.size()], stageVersionTime(*v))) {
      return std::nullopt;
    }
    return v;
  };
  return w;
}

// Each write appends draw N ("lot-N" and N % 50 padding characters); the file is whole when it
// reads back as written, its last draw naming the version of its updated_at.
StateWriter paperLotsWriter() {
  StateWriter w;
  w.name = "paper_lots";
  w.files = {".velkin-v05-paper-lots.json"};
  w.createsFile = true;
  w.prepare = [](const std::string&) {};
  w.write = [](const std::string& dir, std::uint64_t v) {
    const std::string drawn = "lot-" + std::to_string(v) + std::string(v % 50, 'p');
    return appendV05PaperLotLog(dir, paperLotDraw(drawn, "另一边", v % 2 == 1, stageVersionTime(v)),
                                stageVersionTime(v));
  };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const Result<OrderedJson> doc = parseOrderedJson(bytes);
    if (!doc.ok() || !doc->is_object() || dumpJson(*doc, 2) != bytes) return std::nullopt;
    const auto draws = decodePaperLots(bytes);
    if (!draws || draws->empty() || draws->size() > kPaperLotsKept) return std::nullopt;
    const auto v = stageVersionAt(doc->value("updated_at", ""));
    if (!v || numberWithPadding(draws->back().drawnOption, "lot-", 'p', 50) != v) return std::nullopt;
    return v;
  };
  return w;
}


// ---- a suitcase archive in the backups folder ----

// Written whole or not at all under one fixed name: absent until the first write ends, then an
// archive whose bundle names its version (the persona grows with it).
StateWriter suitcaseWriter() {
  StateWriter w;
  w.name = "suitcase";
  w.files = {"velkin-20270115-160000.velkin-suitcase.zip"};
  w.createsFile = true;
  w.prepare = [](const std::string&) {};
  w.write = [](const std::string& dir, std::uint64_t v) {
    const SuitcaseMembers members{"{}\n", "{\"version\": " + std::to_string(v) + "}\n",
                                  std::string(v % 4096, 's') + "\n", "read me\n"};
    const Result<std::string> bytes =
        buildSuitcaseArchiveBytes(members, std::chrono::system_clock::from_time_t(1'800'000'000));
    return bytes.ok() && writeSuitcaseFile(joinPath(dir, "velkin-20270115-160000.velkin-suitcase.zip"), *bytes).ok();
  };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const Result<SuitcaseContents> contents = extractSuitcaseArchiveBytes(bytes);
    if (!contents.ok()) return std::nullopt;
    const Json* version = jsonMember(contents->bundle, "version");
    if (version == nullptr || !version->is_number_unsigned()) return std::nullopt;
    const std::uint64_t v = version->get<std::uint64_t>();
    if (contents->soul != std::string(v % 4096, 's') + "\n") return std::nullopt;
    return v;
  };
  return w;
}

// ---- the window roof's window_roof.json and window_pad.json ----

v05WindowRoofPersisted roofVersion(std::uint64_t version) {
  v05WindowRoofPersisted s;
  s.lock_default_light = version % 2 == 1;
  s.next_memo_seq = static_cast<std::int64_t>(version);
  s.updated_at = "v" + std::to_string(version);
  for (std::uint64_t i = 0; i < version % 5; ++i) {
    s.tin_box.memos.push_back({"tm_" + std::to_string(i + 1), std::string(version % 40, 'm') + "<&>", "", "", false, "t"});
  }
  return s;
}

StateWriter windowRoofWriter() {
  StateWriter w;
  w.name = "window_roof";
  w.files = {"window_roof.json"};
  w.createsFile = true;
  w.prepare = [](const std::string&) {};
  w.write = [](const std::string& dir, std::uint64_t v) { return saveWindowRoofStateAtomic(dir, roofVersion(v)).ok(); };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto decoded = decodeWindowRoofFile(bytes);
    if (!decoded) return std::nullopt;
    const auto v = numberAfter(decoded->updated_at, "v");
    if (!v || bytes != windowRoofFileText(roofVersion(*v))) return std::nullopt;
    return v;
  };
  return w;
}

v05WindowPadState padVersion(std::uint64_t version) {
  return {std::string(version % 600, 'p'), version % 2 == 0, "trace-" + std::to_string(version),
          version % 3 == 0 ? "" : "home_desk", "t", "v" + std::to_string(version)};
}

StateWriter windowPadWriter() {
  StateWriter w;
  w.name = "window_pad";
  w.files = {"window_pad.json"};
  w.createsFile = true;
  w.prepare = [](const std::string&) {};
  w.write = [](const std::string& dir, std::uint64_t v) { return saveWindowPadStateAtomic(dir, padVersion(v)).ok(); };
  w.versionOf = [](const std::string&, const std::string&, std::string_view bytes) -> std::optional<std::uint64_t> {
    const auto decoded = decodeWindowPadFile(bytes);
    if (!decoded) return std::nullopt;
    const auto v = numberAfter(decoded->updated_at, "v");
    if (!v || bytes != windowPadFileText(padVersion(*v))) return std::nullopt;
    return v;
  };
  return w;
}

const std::vector<StateWriter>& stateWriters() {
  static const std::vector<StateWriter> writers = {
      settingsWriter(),   tavikWriter(),    wiringWriter(),         gatewayKeyWriter(), proactiveWriter(),
      sessionWriter(),    identityWriter(), launchScriptWriter(),   gatewayLogWriter(), configStoreWriter(),
      modelDirectWriter(), sessionTitlesWriter(), turnHintWriter(), channelYamlWriter(), sharedPhrasesWriter(),
      futureQuestionsWriter(), bootstrapScriptWriter(), readingBindWriter(), uninstallEntryWriter(),
      inkDialWriter(),    paperLotsWriter(),
      windowRoofWriter(), windowPadWriter(), suitcaseWriter()};
  return writers;
}

}  // namespace velkin
