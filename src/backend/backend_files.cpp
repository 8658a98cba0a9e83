/*
 * Reads and changes four settings files of a profile, each in its own way. config.yaml goes
 * through Python snippets that take their input as base64 JSON and answer with one printed line;
 * the JSON files and .env are read and written here through the host's share. The writers take the
 * file's lock first, load the present content, change only their own keys and write the whole file
 * back. Readers take no lock; APIKey does, because it may have to write.
 */
#include "backend/backend_files.h"

#include "common/error_text.h"
#include "common/files.h"
#include "common/log.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "common/tokens.h"
#include "platform/py_worker.h"
#include "platform/wsl_host.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// Holds for each try, so a ReadModel that fails three times can block its caller for about 3 × 25
// + 0.5 + 1 = 76.5 s.
constexpr std::chrono::milliseconds kModelSnippetLimit = 25s;
constexpr int kReadModelTries = 3;
constexpr std::string_view kKeyLinePrefix = "API_SERVER_KEY=";
// 24 random bytes are 192 bits, which at 6 bits per URL-safe character make a key of 32
// characters.
constexpr std::size_t kGatewayKeyBytes = 24;

// Both snippets catch every exception and print only its class name: no traceback or YAML
// excerpt, which could quote the key, ever reaches a reply or a log.
constexpr std::string_view kReadModelSnippet = R"PY(
import base64, json
_IN = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))
try:
    import yaml
    with open(_IN["cfg"], "r", encoding="utf-8") as f:
        doc = yaml.safe_load(f)
    if doc is None:
        doc = {}
    if not isinstance(doc, dict):
        raise TypeError("not a mapping")
    m = doc.get("model")
    if not isinstance(m, dict):
        m = {}
    print(json.dumps({
        "model": m.get("default") or "",
        "provider": m.get("provider") or "",
        "base_url": m.get("base_url") or "",
        "has_key": bool(m.get("api_key")),
        "key_env": "",
    }, ensure_ascii=False))
except Exception as e:
    print(json.dumps({"error": type(e).__name__}))
)PY";

// The temporary file is made in the target's own folder because os.replace is atomic only within
// one file system. Its mode is set before the replace, so the new file never appears under its
// final name with wider rights. A failure in between removes the temporary file and is raised
// again for the outer handler to report. An empty api_key leaves the stored one in place, and
// other keys of the model block survive because the block is copied and then updated.
constexpr std::string_view kWriteModelSnippet = R"PY(
import base64, json, os, tempfile
_IN = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))
try:
    import yaml
    path = _IN["cfg"]
    with open(path, "r", encoding="utf-8") as f:
        doc = yaml.safe_load(f)
    if doc is None:
        doc = {}
    if not isinstance(doc, dict):
        raise TypeError("not a mapping")
    m = doc.get("model")
    m = dict(m) if isinstance(m, dict) else {}
    m["default"] = _IN["model"]
    m["provider"] = _IN["provider"]
    m["base_url"] = _IN["base_url"]
    if _IN["api_key"]:
        m["api_key"] = _IN["api_key"]
    doc["model"] = m
    text = yaml.safe_dump(doc, allow_unicode=True, sort_keys=False, default_flow_style=False)
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp",
                               dir=os.path.dirname(path) or ".")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o600)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise
    print("ok")
except Exception as e:
    print(json.dumps({"error": type(e).__name__}))
)PY";

// The path as Python sees it inside the distribution; profileFile gives the path by which the host
// reaches a profile file. The two must not be mixed.
std::string configYamlPath(const Config& cfg) { return cfg.profile + "/config.yaml"; }

std::string profileFile(const WslHost& host, const Config& cfg, std::string_view relative) {
  return host.sharePath(cfg.distro, cfg.profile + "/" + std::string(relative));
}

// The exception class a snippet reported, when its answer is {"error": "<class>"}.
std::optional<std::string> snippetError(std::string_view output) {
  JsonParseResult answer = parseJson(output);
  // The plain "ok" of the write snippet is not JSON and so counts as no error, as does a model
  // record, which has no "error" member.
  if (!answer.ok() || !answer.value->is_object()) return std::nullopt;
  const std::string cls = jsonString(*answer.value, "error");
  if (cls.empty()) return std::nullopt;
  return cls;
}

std::string_view withoutBOM(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// Applies each member on its own, so that one of the wrong type leaves the others decoded;
// the first problem is returned.
std::optional<std::string> decodeEachMember(std::string_view text, const RecordFields& fields) {
  std::string error;
  const auto members = parseObjectMembers(text, &error);
  if (!members) return error;
  std::optional<std::string> first;
  for (const auto& member : *members) {
    // For {"memory": "x", "life": true} the life switch is still set, while the problem with
    // memory is what the caller gets. Later problems are dropped.
    if (auto problem = fields.apply({member}); problem && !first) first = std::move(problem);
  }
  return first;
}

std::optional<GatewayBindings> bindingsFrom(const Json& value) {
  // A missing or null gateway_bindings is an empty map, not an error.
  if (value.is_null()) return GatewayBindings{};
  if (!value.is_object()) return std::nullopt;
  GatewayBindings out;
  for (const auto& [platform, keys] : value.items()) {
    // Nulls are tolerated: a null platform is left out and a null key becomes an empty text. Any
    // other wrong type rejects the whole map, so the caller never gets half of it.
    if (keys.is_null()) continue;
    if (!keys.is_array()) return std::nullopt;
    auto& list = out[platform];
    for (const auto& key : keys) {
      if (!key.is_string() && !key.is_null()) return std::nullopt;
      list.push_back(key.is_string() ? key.get<std::string>() : std::string());
    }
  }
  return out;
}

// The file as an object for a read-modify-write: missing, empty or null give an empty object;
// a file that cannot be read or decoded, or holds anything but an object, is an error.
Result<Json> loadObjectForUpdate(const WslHost& host, const std::string& path, std::string_view name) {
  const FileRead file = host.shareRead(path);
  if (file.state == ReadState::missing) return Json::object();
  if (!file.ok()) return Error{file.error};
  // The mark is dropped for good: the object is later written back without it.
  const std::string_view text = withoutBOM(file.bytes);
  if (trimSpace(text).empty()) return Json::object();
  JsonParseResult parsed = parseJson(text);
  if (!parsed.ok()) return Error{std::string(name) + " 无法解析，未改动：" + parsed.error};
  if (parsed.value->is_null()) return Json::object();
  if (!parsed.value->is_object()) return Error{std::string(name) + " 不是 JSON 对象，未改动"};
  return std::move(*parsed.value);
}

// A non-empty given text, else the file's non-empty text, else the default.
void setTextKeepingExisting(Json& obj, const char* key, const std::string& given, const char* fallback) {
  if (!given.empty()) {
    obj[key] = given;
    return;
  }
  const auto it = obj.find(key);
  // A stored value that is not a string, such as a number, counts as absent and is replaced by the
  // fallback.
  if (it != obj.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return;
  obj[key] = fallback;
}

std::optional<std::string> firstKeyLine(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimSpace(text.substr(start, end - start));
    // A line with nothing after the '=' is passed over, and the prefix must open the trimmed line:
    // in "# API_SERVER_KEY=a", then "API_SERVER_KEY=", then "API_SERVER_KEY=b", the key is "b".
    if (line.starts_with(kKeyLinePrefix) && line.size() > kKeyLinePrefix.size()) {
      return std::string(line.substr(kKeyLinePrefix.size()));
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The model block as the snippets and the replies name its fields, in reply order.
void bindModelFields(RecordFields& fields, ModelSettings& m) {
  fields.add("model", m.model)
      .add("provider", m.provider)
      .add("base_url", m.baseURL)
      .add("has_key", m.hasKey)
      .add("key_env", m.keyEnv);
}

}  // namespace

OrderedJson modelSettingsJson(const ModelSettings& m) {
  // Binding needs a record that can be written to, hence the copy of the const argument.
  ModelSettings copy = m;
  RecordFields fields;
  bindModelFields(fields, copy);
  return fields.toJson();
}

Result<ModelSettings> ReadModel(PyWorker& py, const Config& cfg) {
  const std::string path = configYamlPath(cfg);
  const std::string snippet = pyScriptWithInput(kReadModelSnippet, Json{{"cfg", path}});
  Result<std::string> out = Error{""};
  for (int attempt = 1; attempt <= kReadModelTries; ++attempt) {
    // Only a failed run is tried again. A snippet that ran and reported an exception has given its
    // answer, and the loop ends.
    out = pyExec(py, snippet, SnippetKind::read, kModelSnippetLimit, cfg);
    if (out.ok()) break;
    logf("ReadModel: 第 {} 次读取失败（{}）", attempt, out.error());
    if (attempt < kReadModelTries) std::this_thread::sleep_for(attempt * 500ms);
  }
  if (!out.ok()) return Error{"读取失败：" + shortErr(out.error())};
  // Checked before decoding, because an error answer holds none of the model fields and should be
  // reported with its cause.
  if (const auto cls = snippetError(out.value())) return Error{"配置文件读不了（" + *cls + "）：" + path};
  ModelSettings m;
  RecordFields fields;
  bindModelFields(fields, m);
  if (decodeRecord(out.value(), fields)) return Error{"解析失败"};
  return m;
}

Status WriteModel(PyWorker& py, const Config& cfg, const ModelSettings& model, const std::string& apiKey) {
  const std::string path = configYamlPath(cfg);
  // Locks by the host's path although Python does the writing under another one. The lock is held
  // until the snippet has ended, which keeps this program's writers that use the same lock apart.
  const auto lock = lockFile(py.host().sharePath(cfg.distro, path));
  const Json input = {{"cfg", path},
                      {"model", model.model},
                      {"provider", model.provider},
                      {"base_url", model.baseURL},
                      {"api_key", apiKey}};
  const Result<std::string> out =
      pyExec(py, pyScriptWithInput(kWriteModelSnippet, input), SnippetKind::write, kModelSnippetLimit, cfg);
  if (!out.ok()) return Error{"写入失败：" + shortErr(out.error())};
  // The error has to be looked for before the "ok": an answer such as {"error": "BrokenPipeError"}
  // contains the letters "ok" and would pass for success.
  if (const auto cls = snippetError(out.value())) return Error{"写入失败：" + *cls};
  if (out.value().find("ok") == std::string::npos) return Error{"写入失败："};
  return {};
}

OrderedJson tavikConfigJson(const TavikConfig& t) {
  OrderedJson out = OrderedJson::object();
  out["owner"] = t.owner;
  out["memory"] = t.memory;
  out["life"] = t.life;
  out["cognition_shadow"] = t.cognitionShadow;
  out["memory_tool_policy"] = t.memoryToolPolicy;
  out["gateway_bindings"] = t.bindings;
  return out;
}

TavikRead ReadTavik(WslHost& host, const Config& cfg) {
  const FileRead file = host.shareRead(profileFile(host, cfg, "tavik/config.json"));
  // A missing file ends here too, with its error, unlike in WriteTavik, which starts from an empty
  // object.
  if (!file.ok()) return {{}, Error{file.error}};
  TavikRead read;
  TavikConfig& t = read.config;
  Json bindings;
  RecordFields fields;
  fields.add("owner", t.owner)
      .add("memory", t.memory)
      .add("life", t.life)
      .add("cognition_shadow", t.cognitionShadow)
      .add("memory_tool_policy", t.memoryToolPolicy)
      .add("gateway_bindings", bindings);
  // Bindings are decoded as raw JSON and converted afterwards, so a bad map leaves the switches
  // and texts usable. Its problem is reported only when no member failed before it.
  std::optional<std::string> problem = decodeEachMember(withoutBOM(file.bytes), fields);
  if (auto converted = bindingsFrom(bindings)) {
    t.bindings = std::move(*converted);
  } else if (!problem) {
    problem = "json: wrong type for field gateway_bindings";
  }
  if (problem) read.status = Error{*problem};
  return read;
}

Status WriteTavik(WslHost& host, const Config& cfg, const TavikConfig& wanted) {
  const std::string path = profileFile(host, cfg, "tavik/config.json");
  const auto lock = lockFile(path);
  // Loaded under the lock, so that no other holder of it can write between this read and the write
  // below and have its change lost.
  Result<Json> loaded = loadObjectForUpdate(host, path, "tavik/config.json");
  if (!loaded.ok()) return Error{loaded.error()};
  Json obj = std::move(loaded).value();

  setTextKeepingExisting(obj, "owner", wanted.owner, "local-owner");
  obj["memory"] = wanted.memory;
  obj["life"] = wanted.life;
  obj["cognition_shadow"] = wanted.cognitionShadow;
  // Turning life on again does not bring the key back; this function only removes it.
  if (!wanted.life) obj.erase("life_supply_socket");
  setTextKeepingExisting(obj, "memory_tool_policy", wanted.memoryToolPolicy, "restricted");
  // An empty map changes nothing, and a platform cannot be removed this way: with {"a": ["1"],
  // "b": ["2"]} in the file, a wanted {"a": []} gives {"a": [], "b": ["2"]}. A stored value that
  // is not an object is replaced.
  if (!wanted.bindings.empty()) {
    const auto it = obj.find("gateway_bindings");
    Json merged = it != obj.end() && it->is_object() ? *it : Json::object();
    for (const auto& [platform, keys] : wanted.bindings) merged[platform] = keys;
    obj["gateway_bindings"] = std::move(merged);
  }
  // Only a path that starts with '/' gets its folder made here. The result can be ignored, since a
  // folder that is still missing makes the write below fail and report it.
  if (path.starts_with('/')) (void)makeDirs(dirName(path), 0700);
  return host.shareWrite(path, dumpJson(obj, 2), 0600);
}

Result<std::string> APIKey(WslHost& host, const Config& cfg) {
  const std::string path = profileFile(host, cfg, ".env");
  const auto lock = lockFile(path);  // concurrent first calls append one key, not several
  const FileRead file = host.shareRead(path);
  if (file.ok()) {
    if (auto key = firstKeyLine(file.bytes)) return *key;
  } else if (file.state != ReadState::missing) {
    return Error{file.error};
  }
  const Result<std::string> key = randomToken(kGatewayKeyBytes);
  if (!key.ok()) return key;
  // The old bytes stay as they were; the key line goes after them, and the file is replaced
  // whole so that no reader ever sees half a line.
  const std::string next = file.bytes + "\n" + std::string(kKeyLinePrefix) + key.value() + "\n";
  if (const Status st = host.shareWrite(path, next, 0600); !st.ok()) return Error{st.error()};
  // Read back because a writer that does not take this lock may have added a key in the meantime;
  // the first line is the one later calls will return. If the file cannot be read or shows no key,
  // the generated one is returned.
  const FileRead after = host.shareRead(path);
  if (after.ok()) {
    if (auto first = firstKeyLine(after.bytes)) return *first;
  }
  return key;
}

std::string wiringPath(const WslHost& host, const Config& cfg) {
  return profileFile(host, cfg, "tavik/state/config/memory-wiring.json");
}

MemoryWiring ReadWiring(WslHost& host, const Config& cfg) {
  MemoryWiring wiring;
  const FileRead file = host.shareRead(wiringPath(host, cfg));
  if (!file.ok()) return wiring;
  const JsonParseResult parsed = parseJson(withoutBOM(file.bytes));
  if (!parsed.ok() || !parsed.value->is_object()) return wiring;
  const Json& obj = *parsed.value;
  // Each value is judged alone: a gate of the wrong type keeps its default and does not stop the
  // window from being read.
  if (const auto gate = obj.find("resolver_live_text_gate"); gate != obj.end() && gate->is_boolean()) {
    wiring.liveTextGate = gate->get<bool>();
  }
  if (const auto window = obj.find("resolver_anchor_window_seconds"); window != obj.end() && window->is_number()) {
    const double seconds = window->get<double>();
    // Zero and negative numbers keep the default of 900; 90.7 gives 90. The limits of WriteWiring
    // are not applied here, so a 10 in the file is returned as 10.
    if (seconds > 0) {
      // As a double the largest 64-bit integer rounds up to 2^63, which no longer fits. The
      // comparison therefore needs >=, as casting a value out of range is undefined.
      constexpr auto kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
      wiring.windowSeconds = seconds >= kMax ? std::numeric_limits<std::int64_t>::max()
                                             : static_cast<std::int64_t>(std::trunc(seconds));
    }
  }
  return wiring;
}

Status WriteWiring(WslHost& host, const Config& cfg, std::int64_t seconds) {
  const std::string path = wiringPath(host, cfg);
  const auto lock = lockFile(path);
  Result<Json> loaded = loadObjectForUpdate(host, path, "memory-wiring.json");
  if (!loaded.ok()) return Error{loaded.error()};
  Json obj = std::move(loaded).value();
  // 30 becomes 60 and 40,000,000 becomes 31,536,000; a value out of range is no error.
  obj["resolver_anchor_window_seconds"] = std::clamp(seconds, kMinRecallWindowSeconds, kMaxRecallWindowSeconds);
  // The same value ReadWiring assumes for a missing gate, so adding it changes no reading. A gate
  // already there is kept, whatever it holds.
  if (!obj.contains("resolver_live_text_gate")) obj["resolver_live_text_gate"] = true;
  return host.shareWrite(path, dumpJson(obj), 0600);
}

}  // namespace velkin
