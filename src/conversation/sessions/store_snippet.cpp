/*
 * Assembles Python scripts for reading the backend's stores and hands them to the worker.
 * storeSnippet joins the head, the envelope stripper, the caller's body and a guarded call to
 * main(), in that order, because the body relies on names defined before it. runStoreSnippet then
 * runs the result.
 */
#include "conversation/sessions/store_snippet.h"

#include "conversation/profile/backend_paths.h"
#include "conversation/sessions/turn_envelope.h"
#include "platform/py_worker.h"
#include "platform/wsl_paths.h"

namespace velkin {

namespace {

// The closing import matters because a sqlite3 connection's own with block ends the transaction
// but leaves the connection open. as_uri() raises on a relative path.
constexpr std::string_view kHead = R"PY(import base64, datetime, json, os, pathlib, sqlite3
from contextlib import closing
_IN = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))

def open_ro(path):
    return sqlite3.connect(pathlib.Path(path).as_uri() + "?mode=ro", uri=True, timeout=2)

def text_of(value):
    return "" if value is None else str(value)

def collapse(text):
    return " ".join(text_of(text).split())

def iso_utc(ts):
    try:
        return datetime.datetime.fromtimestamp(float(ts), tz=datetime.timezone.utc).isoformat()
    except Exception:
        return ""

)PY";

}  // namespace

std::string snippetProfile(const Paths& paths) { return wslPath(paths.config().profile); }

std::string storeSnippet(std::string_view body, const Json& input, std::string_view errorKey) {
  std::string snippet(kHead);
  snippet.append(pyStripEnvelopeSource()).append("\n").append(body);
  // The leading newline ends the body's last line. dumpJson quotes the key, so error becomes
  // "error" in the Python dict.
  snippet.append("\ntry:\n    main()\nexcept Exception as _e:\n    print(json.dumps({")
      .append(dumpJson(Json(std::string(errorKey))))
      .append(": type(_e).__name__}))\n");
  return pyScriptWithInput(snippet, input);
}

Result<std::string> runStoreSnippet(const Paths& paths, std::string_view body, const Json& input,
                                    std::string_view errorKey, std::chrono::milliseconds limit) {
  return pyExec(paths.py(), storeSnippet(body, input, errorKey), SnippetKind::read, limit, paths.config());
}

}  // namespace velkin
