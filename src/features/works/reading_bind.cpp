/*
 * Runs the reading bind as one generated Python script and turns its result into a
 * ReadingBindOutcome. The input struct becomes JSON, the JSON is placed in the script text, pyExec
 * runs that text, and the one JSON object it prints is parsed back. Nothing is kept on the C++
 * side between runs: what lasts is what the script writes to the instance files. The key names are
 * a contract between the C++ functions and the script text, so both sides change together.
 */
#include "features/works/reading_bind.h"

#include "common/error_text.h"
#include "common/text.h"
#include "platform/py_worker.h"
#include "platform/py_write_whole.h"

namespace velkin {

namespace {

// The text relies on _write_whole from kPyWriteWhole and on the __VELKIN_B64__ mark being replaced
// with the input; base64 keeps quotes and line breaks in a title or content from ending the Python
// literal. put_modules_first inserts in reverse, each folder at index 0, so the path ends up as
// root, components, scripts. The already-bound answer returns before one-day/instance.json is
// read, so an unreadable one doesn't matter there. The sequence )PY" must not occur in the script,
// as it would close the raw string.
constexpr std::string_view kBindBody = R"PY(import base64, json, os, stat, sys
_IN = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))


class Unreadable(Exception):
    pass


def say(doc):
    print(json.dumps(doc, ensure_ascii=False))


def text_of(value):
    return value if isinstance(value, str) else ""


def put_modules_first(root):
    folders = [root, os.path.join(root, "components"), os.path.join(root, "components", "life", "scripts")]
    for folder in reversed(folders):
        while folder in sys.path:
            sys.path.remove(folder)
        sys.path.insert(0, folder)


def read_object(path, unreadable):
    """The JSON object in the file; None when there is no file."""
    try:
        with open(path, encoding="utf-8-sig") as f:
            doc = json.load(f)
    except FileNotFoundError:
        return None
    except (OSError, ValueError):
        raise Unreadable(unreadable)
    if not isinstance(doc, dict):
        raise Unreadable(unreadable)
    return doc


def write_json(path, doc):
    """Sorted keys, two-space indent, non-ASCII kept; whole or not at all, in the file's own mode."""
    text = json.dumps(doc, sort_keys=True, indent=2, ensure_ascii=False) + "\n"
    _write_whole(path, text, stat.S_IMODE(os.stat(path).st_mode))


def main():
    put_modules_first(_IN["root"])
    import day_life

    if not os.path.isabs(_IN["day_root"]):
        return say({"ok": False, "reason": "INSTANCE_MISSING"})  # no day root names no file here
    instance_path = os.path.join(_IN["day_root"], "instance.json")
    one_day_path = os.path.join(_IN["day_root"], "one-day", "instance.json")
    try:
        instance = read_object(instance_path, "INSTANCE_UNREADABLE")
        if instance is None:
            return say({"ok": False, "reason": "INSTANCE_MISSING"})
        bound = text_of(instance.get("reading_artifact_id"))
        if bound and not _IN["rebind"]:
            return say({"ok": True, "already_bound": True, "artifact_id": bound})
        one_day = read_object(one_day_path, "ONE_DAY_INSTANCE_UNREADABLE")
    except Unreadable as e:
        return say({"ok": False, "reason": str(e)})

    answer = day_life.supply_call(text_of(instance.get("supply_socket")), "create_artifact", {
        "grant_id": instance.get("artifact_grant_id"),
        "operation_key": _IN["op_key"],
        "artifact": {
            "subject_id": instance.get("subject") or "tavik",
            "workspace_id": instance.get("workspace_id"),
            "title": _IN["title"],
            "content": _IN["content"],
        },
    })
    if not isinstance(answer, dict):
        answer = {}
    artifact_id = text_of(answer.get("artifact_id"))
    if answer.get("status") != "OK" or not artifact_id:
        return say({"ok": False, "reason": text_of(answer.get("detail")) or text_of(answer.get("status"))
                    or "SUPPLY_REFUSED"})

    instance["reading_artifact_id"] = artifact_id
    write_json(instance_path, instance)
    if one_day is not None:
        env = one_day.get("env") if isinstance(one_day.get("env"), dict) else {}
        env["TAVIK_LIFE_READING_ARTIFACT_ID"] = artifact_id
        one_day["env"] = env
        one_day["reading_artifact_id"] = artifact_id
        write_json(one_day_path, one_day)
    say({"ok": True, "bound": True, "artifact_id": artifact_id, "version_id": answer.get("version_id")})


main()
)PY";

}  // namespace

// The script reads these keys by subscript, so a renamed or dropped one raises KeyError there.
// rebind has to stay a JSON boolean: a string such as "false" would count as true in Python.
Json readingBindInputJson(const ReadingBindInput& in) {
  return Json{{"root", in.root},   {"day_root", in.dayRoot}, {"title", in.title},
              {"content", in.content}, {"op_key", in.opKey},  {"rebind", in.rebind}};
}

// The helper goes first because the body calls main() as its last statement, and by then
// _write_whole must be defined.
std::string readingBindSnippet(const ReadingBindInput& in) {
  std::string snippet(kPyWriteWhole);
  snippet.append(kBindBody);
  return pyScriptWithInput(snippet, readingBindInputJson(in));
}

ReadingBindOutcome readReadingBindOutput(std::string_view printed) {
  const std::optional<Json> doc = outputObject(printed);
  if (!doc || !jsonBool(*doc, "ok")) {
    // The reason is trimmed before the empty test, so a reason of blanks falls back to
    // kReadingBindFailed just as a missing object does.
    std::string reason = doc ? trimmed(jsonString(*doc, "reason")) : "";
    return {ReadingBindKind::failed, reason.empty() ? std::string(kReadingBindFailed) : std::move(reason), ""};
  }
  // The kind rests on bound alone; already_bound isn't looked at. {"ok": true, "already_bound":
  // true, "artifact_id": "a1"} therefore gives kept with "a1".
  const ReadingBindKind kind = jsonBool(*doc, "bound") ? ReadingBindKind::bound : ReadingBindKind::kept;
  return {kind, "", jsonString(*doc, "artifact_id")};
}

// Two kinds of failure meet here: a run that gave an error, and a run that ended normally but
// printed a refusal. Both come back as failed with a reason, so the caller has a single case to
// handle.
ReadingBindOutcome runReadingBind(PyWorker& py, const Config& cfg, const ReadingBindInput& in,
                                  std::chrono::milliseconds limit) {
  const Result<std::string> out = pyExec(py, readingBindSnippet(in), SnippetKind::write, limit, cfg);
  if (!out.ok()) {
    // An error whose short text is empty gets the fixed text, which keeps a failed outcome's
    // reason from being empty.
    std::string reason = shortErr(out.error());
    return {ReadingBindKind::failed, reason.empty() ? std::string(kReadingBindFailed) : std::move(reason), ""};
  }
  return readReadingBindOutput(*out);
}

}  // namespace velkin
