/*
 * Checks model settings by having the backend's Python send one very small chat request and
 * turning what it prints into a JSON reply. testModelEndpoint packs the trimmed request and the
 * profile's config path into a JSON input, runs the embedded snippet under a time limit, and hands
 * the output to modelTestResultFromOutput. The snippet fills blanks from the saved settings,
 * checks them before touching the network, and words endpoint refusals for the user. A refusal is
 * therefore a successful run whose object says "ok": false, while a failed run is worded in C++.
 */
#include "conversation/profile/model_test.h"

#include "common/error_text.h"
#include "common/text.h"
#include "common/version.h"
#include "platform/py_worker.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

// Longer than the 12 s timeout the snippet gives its request, so a silent endpoint can be reported
// by the snippet with a reason before the whole run is cut off.
constexpr std::chrono::milliseconds kModelTestLimit = 16s;

constexpr std::string_view kModelTestSnippet = R"PY(
import base64, json, time, urllib.error, urllib.parse, urllib.request
_IN = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))

def _saved_model():
    try:
        import yaml
        with open(_IN["cfg"], "r", encoding="utf-8") as f:
            doc = yaml.safe_load(f)
        m = doc.get("model") if isinstance(doc, dict) else None
        return m if isinstance(m, dict) else {}
    except Exception:
        return {}

def _text(v):
    return v.strip() if isinstance(v, str) else ""

class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, req, fp, code, msg, headers, newurl):
        return None

def _loopback(host):
    host = (host or "").lower()
    return host == "localhost" or host == "::1" or host.startswith("127.")

def _test():
    saved = _saved_model()
    model = _IN["model"] or _text(saved.get("default"))
    saved_url = _text(saved.get("base_url")).rstrip("/")
    base_url = (_IN["base_url"] or saved_url).strip().rstrip("/")
    api_key = _IN["api_key"]
    if not api_key and (not _IN["base_url"] or _IN["base_url"].rstrip("/") == saved_url):
        api_key = _text(saved.get("api_key"))
    if not model:
        return {"ok": False, "reason": "请先填写模型名称（Model ID）"}
    if not base_url:
        return {"ok": False, "reason": "请先填写接口地址（Base URL）"}
    parts = urllib.parse.urlsplit(base_url)
    if parts.scheme.lower() not in ("http", "https") or not parts.netloc:
        return {"ok": False, "reason": "接口地址必须以 http:// 或 https:// 开头"}
    if not api_key and not (base_url.startswith("http://127.0.0.1") or base_url.startswith("http://localhost")):
        return {"ok": False, "reason": "尚未填写 API 密钥"}
    body = json.dumps({"model": model, "messages": [{"role": "user", "content": "ping"}], "max_tokens": 4}).encode("utf-8")
    headers = {"Content-Type": "application/json", "User-Agent": _IN["user_agent"]}
    if api_key:
        headers["Authorization"] = "Bearer " + api_key
    handlers = [_NoRedirect()]
    if _loopback(parts.hostname):
        handlers.append(urllib.request.ProxyHandler({}))
    opener = urllib.request.build_opener(*handlers)
    req = urllib.request.Request(base_url + "/chat/completions", data=body, headers=headers, method="POST")
    start = time.monotonic()
    try:
        with opener.open(req, timeout=12) as resp:
            latency = int((time.monotonic() - start) * 1000)
            raw = resp.read()
        doc = json.loads(raw.decode("utf-8")) if raw.strip() else {}
        got = doc.get("model") if isinstance(doc, dict) else None
        got = got if isinstance(got, str) and got else model
        return {"ok": True, "latency_ms": latency, "model": got,
                "message": "连接成功（%d ms）· 模型 %s 已响应" % (latency, got)}
    except urllib.error.HTTPError as e:
        try:
            kept = e.read().decode("utf-8", "replace")[:160]
        except Exception:
            kept = ""
        code = e.code
        if code in (401, 403):
            reason = "HTTP %d：API 密钥无效或无权限" % code
        elif code == 404:
            reason = "HTTP 404：找不到接口或模型（请检查接口地址是否漏了 /v1，或模型名是否正确）"
        elif code == 429:
            reason = "HTTP 429：额度不足或请求过于频繁"
        else:
            reason = "HTTP %d：%s" % (code, kept or "服务端返回错误")
        return {"ok": False, "reason": reason}
    except Exception as e:
        return {"ok": False, "reason": "无法连接到接口地址（%s）" % type(e).__name__}

print(json.dumps(_test(), ensure_ascii=False))
)PY";

}  // namespace

OrderedJson testModelEndpoint(PyWorker& py, const Config& cfg, const ModelTestRequest& request) {
  // These keys are the ones the snippet looks up in _IN. Trimming turns an all-blank value into
  // "", which Python treats as false, and that is what starts the fallback to the saved value.
  const Json input = {{"cfg", cfg.profile + "/config.yaml"},
                      {"model", trimmed(request.model)},
                      {"base_url", trimmed(request.baseURL)},
                      {"api_key", trimmed(request.apiKey)},
                      {"user_agent", "velkin-desktop/" + std::string(kProgramVersion)}};
  const Result<std::string> out =
      pyExec(py, pyScriptWithInput(kModelTestSnippet, input), SnippetKind::write, kModelTestLimit, cfg);
  if (!out.ok()) return OrderedJson{{"ok", false}, {"reason", shortErr(out.error())}};
  return modelTestResultFromOutput(out.value());
}

OrderedJson modelTestResultFromOutput(std::string_view output) {
  const Result<OrderedJson> doc = parseOrderedJson(output);
  // Valid JSON of another kind, such as a list or a number, is turned down too, so the caller gets
  // an object with "ok" false instead.
  if (!doc.ok() || !doc->is_object()) return OrderedJson{{"ok", false}, {"reason", "解析测试结果失败"}};
  return *doc;
}

}  // namespace velkin
