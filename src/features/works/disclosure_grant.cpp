/*
 * Asks for the grant by filling a fixed Python program with JSON input and handing it to pyExec.
 * disclosureGrantSnippet makes the text and requestDisclosureGrant runs it, dropping the result,
 * so a skip, a refusal and an exception look alike to the caller.
 */
#include "features/works/disclosure_grant.h"

#include "platform/py_worker.h"

namespace velkin {

namespace {

// The input travels as base64, so quotes or backslashes in a path or id cannot break the Python
// string around it. The folders go in at index 0 in reverse order, which leaves root first.
// day_life and governance are imported inside main, after that, because the lookup depends on
// those folders; a skipped run never loads them. A skip also prints ok true, so ok alone does not
// show that a grant exists.
constexpr std::string_view kGrantProgram = R"PY(import base64, json, os, sys
_IN = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))


def say(doc):
    print(json.dumps(doc, ensure_ascii=False))


def text_of(value):
    return value.strip() if isinstance(value, str) else ""


def skipped(reason):
    say({"ok": True, "skipped": True, "reason": reason})


def put_modules_first(root):
    folders = [root, os.path.join(root, "components"), os.path.join(root, "components", "supply"),
               os.path.join(root, "components", "life", "scripts")]
    for folder in reversed(folders):
        while folder in sys.path:
            sys.path.remove(folder)
        sys.path.insert(0, folder)


def main():
    artifact, version = text_of(_IN.get("source_artifact_id")), text_of(_IN.get("source_version_id"))
    if not artifact or not version:
        return skipped("NO_SOURCE_IDS")
    put_modules_first(_IN["root"])
    day_root = _IN["day_root"]
    instance_path = os.path.join(day_root, "instance.json")
    if not os.path.isabs(day_root) or not os.path.isfile(instance_path):
        return skipped("INSTANCE_MISSING")
    with open(instance_path, encoding="utf-8") as f:
        instance = json.load(f)
    if not isinstance(instance, dict):
        instance = {}
    socket_path = text_of(instance.get("supply_socket"))
    subject = text_of(instance.get("subject")) or text_of(instance.get("subject_id")) or "tavik"
    if not socket_path or not os.path.exists(socket_path):
        return skipped("SOCKET_MISSING")

    import day_life
    import governance

    answer = day_life.supply_call(socket_path, "issue_grant", {"grant": {
        "subject": subject,
        "capability": governance.DISCLOSE_CAPABILITY,
        "scope": governance.disclosure_scope(artifact, version),
        "target": governance.LOCAL_OWNER_TARGET,
        "operation_id": _IN["op_key"],
        "use_mode": "ONE_SHOT",
        "max_uses": 1,
    }})
    if not isinstance(answer, dict):
        answer = {}
    status = answer.get("status") if isinstance(answer.get("status"), str) else ""
    reason = answer.get("reason") or answer.get("detail") or ""
    say({"ok": status in ("ALLOW", "OK"), "status": status, "grant_id": answer.get("grant_id"),
         "reason": str(reason)[:120]})


main()
)PY";

}  // namespace

std::string disclosureGrantSnippet(const DisclosureGrantInput& in) {
  // These names must match what the program reads from _IN. It reads root, day_root and op_key
  // without a default, so a missing one raises KeyError; a missing source id ends quietly as
  // NO_SOURCE_IDS.
  const Json input{{"root", in.root},
                   {"day_root", in.dayRoot},
                   {"source_artifact_id", in.sourceArtifactID},
                   {"source_version_id", in.sourceVersionID},
                   {"op_key", in.opKey}};
  return pyScriptWithInput(kGrantProgram, input);
}

void requestDisclosureGrant(PyWorker& py, const Config& cfg, const DisclosureGrantInput& in,
                            std::chrono::milliseconds limit) {
  (void)pyExec(py, disclosureGrantSnippet(in), SnippetKind::write, limit, cfg);
}

}  // namespace velkin
