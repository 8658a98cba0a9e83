/*
 * Reads and changes the model settings by assembling a Python snippet from a shared head, a body
 * and a shared tail, and running it through the worker. Values travel as encoded JSON input, so
 * quotes in them cannot break the script. A caught Python exception still counts as a successful
 * run, so both ReadModel and WriteModel look for a reported error class before they accept the
 * output.
 */
#include "conversation/profile/model_settings.h"

#include "conversation/profile/profile_yaml_snippet.h"
#include "common/files.h"
#include "common/log.h"
#include "common/record_decode.h"
#include "platform/py_worker.h"
#include "platform/py_write_whole.h"
#include "platform/wsl_host.h"
#include "common/error_text.h"

#include <thread>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kModelSnippetLimit = 25s;
constexpr int kReadModelTries = 3;

// Both snippets load config.yaml and take its model mapping as `m` (kModelSnippetHead), and
// catch every exception and print only its class name (kModelSnippetTail): no traceback or YAML
// excerpt, which could quote the key, ever reaches a reply or a log.
constexpr std::string_view kModelSnippetHead = R"PY(
import base64, json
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
)PY";

// Closes the try opened in the head, so each body placed between them must keep its four-space
// indent.
constexpr std::string_view kModelSnippetTail = R"PY(except Exception as e:
    print(json.dumps({"error": type(e).__name__}))
)PY";

// A missing or null entry becomes an empty text through the "or", and a model that is not a
// mapping reads as all empty.
constexpr std::string_view kReadModelBody = R"PY(    if not isinstance(m, dict):
        m = {}
    print(json.dumps({
        "model": m.get("default") or "",
        "provider": m.get("provider") or "",
        "base_url": m.get("base_url") or "",
        "has_key": bool(m.get("api_key")),
        "key_env": "",
    }, ensure_ascii=False))
)PY";

// Starts from a copy of the existing mapping, so its other keys survive, as does the stored key
// when the new one is empty; a model that is not a mapping is replaced.
constexpr std::string_view kWriteModelBody = R"PY(    m = dict(m) if isinstance(m, dict) else {}
    m["default"] = _IN["model"]
    m["provider"] = _IN["provider"]
    m["base_url"] = _IN["base_url"]
    if _IN["api_key"]:
        m["api_key"] = _IN["api_key"]
    doc["model"] = m
    _write_yaml(path, doc)
    print("ok")
)PY";

// A model snippet with the given body, its input filled in.
std::string modelSnippet(std::string_view body, const Json& input) {
  // The helper texts go first, since the write body calls _write_yaml and Python needs it defined
  // by then.
  std::string snippet(kPyWriteWhole);
  snippet.append(kPyProfileYamlHelpers).append(kModelSnippetHead);
  snippet.append(body).append(kModelSnippetTail);
  return pyScriptWithInput(snippet, input);
}

std::string configYamlPath(const Config& cfg) { return cfg.profile + "/config.yaml"; }

// The exception class a snippet reported, when its answer is {"error": "<class>"}.
std::optional<std::string> snippetError(std::string_view output) {
  // The write snippet's "ok" is not JSON, so it gives no error class here.
  const Result<Json> answer = parseJson(output);
  if (!answer.ok() || !answer->is_object()) return std::nullopt;
  const std::string cls = jsonString(*answer, "error");
  if (cls.empty()) return std::nullopt;
  return cls;
}

}  // namespace

// These names must match the keys kReadModelBody prints, because ReadModel decodes that output
// through them.
void bindFields(RecordFields& fields, ModelSettings& m) {
  fields.add("model", m.model)
      .add("provider", m.provider)
      .add("base_url", m.baseURL)
      .add("has_key", m.hasKey)
      .add("key_env", m.keyEnv);
}

OrderedJson modelSettingsJson(const ModelSettings& m) { return recordJson(m); }

Result<ModelSettings> ReadModel(PyWorker& py, const Config& cfg) {
  const std::string path = configYamlPath(cfg);
  const std::string snippet = modelSnippet(kReadModelBody, Json{{"cfg", path}});
  // A placeholder that the first attempt overwrites.
  Result<std::string> out = Error{""};
  for (int attempt = 1; attempt <= kReadModelTries; ++attempt) {
    out = pyExec(py, snippet, SnippetKind::read, kModelSnippetLimit, cfg);
    // A run that reported an exception class ends the loop as well: repeats are for failed runs,
    // not for a file that Python could not load. With every run timing out, the call takes about
    // 76.5 seconds (3 × 25 plus 1.5 of waiting).
    if (out.ok()) break;
    logf("ReadModel: 第 {} 次读取失败（{}）", attempt, out.error());
    if (attempt < kReadModelTries) std::this_thread::sleep_for(attempt * 500ms);
  }
  if (!out.ok()) return Error{"读取失败：" + shortErr(out.error())};
  if (const auto cls = snippetError(out.value())) return Error{"配置文件读不了（" + *cls + "）：" + path};
  ModelSettings m;
  if (!decodeRecord(out.value(), m).ok()) return Error{"解析失败"};
  return m;
}

Status WriteModel(PyWorker& py, const Config& cfg, const ModelSettings& model, const std::string& apiKey) {
  const std::string path = configYamlPath(cfg);
  // Held until the function returns, so it covers the snippet's load and its write. Without it,
  // two overlapping saves could both load the old document and the later one would undo the
  // earlier. The lock uses the share path, the snippet the path inside the distribution.
  const auto lock = lockFile(py.host().sharePath(cfg.distro, path));
  const Json input = {{"cfg", path},
                      {"model", model.model},
                      {"provider", model.provider},
                      {"base_url", model.baseURL},
                      {"api_key", apiKey}};
  const Result<std::string> out =
      pyExec(py, modelSnippet(kWriteModelBody, input), SnippetKind::write, kModelSnippetLimit, cfg);
  if (!out.ok()) return Error{"写入失败：" + shortErr(out.error())};
  // Must precede the search for "ok", which an error answer can also contain: "BrokenPipeError"
  // does.
  if (const auto cls = snippetError(out.value())) return Error{"写入失败：" + *cls};
  // Output without the confirmation, even empty output from a successful run, counts as a failed
  // write.
  if (out.value().find("ok") == std::string::npos) return Error{"写入失败："};
  return {};
}

}  // namespace velkin
