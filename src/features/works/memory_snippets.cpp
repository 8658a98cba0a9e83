/*
 * Runs two Python programs and turns what they print into JSON for the memory routes. The dump
 * only reads, runs behind the shared store head, and reports any failure as an empty optional. The
 * control is a complete script that changes the engine's memory, and its failures come back as a
 * document with ok false and a reason. Both take their input as JSON instead of having values
 * pasted into the code, and both readers accept only output that is a JSON object.
 */
#include "features/works/memory_snippets.h"

#include "common/error_text.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/sessions/store_snippet.h"
#include "platform/py_worker.h"

namespace velkin {

namespace {

// The key under which the store head reports an exception that escaped main().
constexpr std::string_view kDumpFailureKey = "dump_error";

// Runs after the store head (conversation/sessions/store_snippet.h): _IN {"prof"}, open_ro, closing, text_of.
constexpr std::string_view kDumpSnippet = R"PY(
DUMP_LIMIT = 15
SKIPPED_NAME_PARTS = ("meta", "schema", "cursor")

def quoted_name(name):
    return '"' + name.replace('"', '""') + '"'

def row_object(row, table):
    out = {}
    for key in row.keys():
        value = row[key]
        if value is None or isinstance(value, (bytes, bytearray, memoryview)):
            continue
        out[key] = value
    if out:
        out["_table"] = table
    return out

def data_tables(db):
    names = [text_of(r[0]) for r in db.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid")]
    return [n for n in names if not any(part in n for part in SKIPPED_NAME_PARTS)]

def newest_rows(db, table):
    try:
        rows = db.execute("SELECT * FROM " + quoted_name(table) + " ORDER BY rowid DESC LIMIT ?",
                          (DUMP_LIMIT,)).fetchall()
        return [obj for obj in (row_object(r, table) for r in rows) if obj]
    except Exception:
        return []

def dump_store(path):
    gathered = []
    if not os.path.isfile(path):
        return gathered
    try:
        with closing(open_ro(path)) as db:
            db.row_factory = sqlite3.Row
            for table in data_tables(db):
                gathered = newest_rows(db, table)
                if gathered:
                    break
    except Exception:
        pass
    return gathered

def main():
    memory = os.path.join(_IN["prof"], "tavik", "state", "memory")
    print(json.dumps({"episodes": dump_store(os.path.join(memory, "episodes.sqlite")),
                      "understandings": dump_store(os.path.join(memory, "understandings.sqlite"))},
                     ensure_ascii=False))
)PY";

// The base64 input keeps quotes and line breaks in the user's text from ending the Python literal.
// The module folders are inserted in reverse, so vendor/ridiri ends up first on sys.path, and this
// must happen before carry_out imports the engine's modules. The event is stored before the ledger
// handles the command, and both carry the same source_ref. Its number comes from 15 hex digits, 60
// bits, so it fits a signed 64-bit integer. The episode pass comes last and swallows its errors,
// because the command has been handled by then.
constexpr std::string_view kControlSnippet = R"PY(import base64, datetime, hashlib, json, os, sys, uuid
_IN = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))

# The gateway's session name of the local owner's direct conversation.
LOCAL_OWNER_SESSION = "agent:main:api_server:dm:local-owner"

def put_modules_first(root):
    native = os.path.join(root, "components", "native")
    folders = [os.path.join(root, "vendor", "ridiri"), native, os.path.join(native, "src"),
               os.path.join(native, "adapters")]
    for folder in reversed(folders):
        while folder in sys.path:
            sys.path.remove(folder)
        sys.path.insert(0, folder)

def store_paths(prof):
    state = os.path.join(prof, "tavik", "state")
    return {"config": os.path.join(state, "config"), "memory": os.path.join(state, "memory"),
            "controls": os.path.join(state, "memory-controls.sqlite"),
            "evidence": os.path.join(state, "memory", "evidence.sqlite")}

def bridge_env(root, owner, paths):
    env = dict(os.environ)
    env.update({
        "TAVIK_IDENTITY_ENV": os.path.join(paths["config"], "identity.env"),
        "TAVIK_PARTICIPANTS_FILE": os.path.join(paths["config"], "participants.json"),
        "TAVIK_M3_CONFIG": os.path.join(paths["config"], "m3.json"),
        "TAVIK_NATIVE_MEMORY_RUNTIME_ROOT": os.path.join(root, "components", "native"),
        "TAVIK_NATIVE_MEMORY_CONTEXT_CONFIG": os.path.join(paths["config"], "memory-wiring.json"),
        "TAVIK_NATIVE_MEMORY_OWNER_USER_IDS": owner,
        "TAVIK_ORIGINAL_M0_DB": paths["evidence"],
        "TAVIK_MEMORY_CONTROL_DB": paths["controls"],
    })
    return env

def member(value, name):
    return value.get(name) if isinstance(value, dict) else getattr(value, name, None)

def command_text():
    if _IN["act"] == "correct":
        return "/memory correct " + _IN["eid"] + " " + _IN["txt"]
    return "/memory delete " + _IN["eid"]

# The command as a user event of the bound conversation, then the ledger's answer to it; None
# when the bridge did not store the event.
def carry_out(root, owner, paths, command):
    import tavik_memory_bridge
    bridge = tavik_memory_bridge.bridge_from_env(bridge_env(root, owner, paths))
    conversation = member(bridge.load_binding(), "conversation_id")
    turn_id = uuid.uuid4().hex
    source_ref = "telegram:" + owner + ":" + str(int(turn_id[:15], 16))
    receipt = bridge.write_user_event(
        conversation_id=conversation, text=command, source_ref=source_ref, turn_id=turn_id,
        occurred_at=datetime.datetime.now(datetime.timezone.utc).isoformat(),
        source_kind="ridiri_personal_input",
        source_context="ridiri:api_server:" + hashlib.sha256(LOCAL_OWNER_SESSION.encode("utf-8")).hexdigest())
    if member(receipt, "status") not in ("inserted", "duplicate"):
        return None
    import memory_control_ledger
    ledger = memory_control_ledger.MemoryControlLedger(paths["controls"], paths["evidence"], owner=owner,
                                                       conversation_id=conversation)
    if not os.path.exists(paths["controls"]):
        ledger.initialize()
    return ledger.handle(command, source_ref=source_ref)

# One pass of the episode worker, as a best effort.
def run_episode_pass(paths):
    try:
        import episode_worker
        episode_worker.EpisodeWorker(episode_worker.EvidenceReader(paths["evidence"]),
                                     episode_worker.EpisodeStore(os.path.join(paths["memory"], "episodes.sqlite")),
                                     episode_worker.ConservativeBoundaryJudge()).run_once()
    except Exception:
        pass

def answer(doc):
    print(json.dumps(doc, ensure_ascii=False, default=str))

def main():
    root, owner = _IN["root"], _IN["owner"]
    put_modules_first(root)
    paths = store_paths(_IN["prof"])
    try:
        reply = carry_out(root, owner, paths, command_text())
    except Exception as e:
        answer({"ok": False, "reason": type(e).__name__ + ": " + str(e)})
        return
    if reply is None:
        answer({"ok": False, "reason": "记忆控制事件未入库"})
        return
    run_episode_pass(paths)
    answer({"ok": True, "reply": reply})

main()
)PY";

}  // namespace

// Empty lists are a valid dump: a missing or unreadable store prints [] and still gives a
// document. Only output that is no object, or that carries the failure key, gives nothing.
std::optional<Json> readMemoryDump(std::string_view output) {
  std::optional<Json> doc = outputObject(output);
  if (!doc || doc->contains(kDumpFailureKey)) return std::nullopt;
  return doc;
}

// For each store the snippet walks the tables in creation order and stops at the first that yields
// rows. With "schema_info", an empty "drafts" and "episodes" holding 20 rows, the first is skipped
// by name, the second gives nothing, and the newest 15 rows of the third are returned. A table
// without a rowid fails its query and counts as empty, so the walk goes on. The failure key passed
// here must be the one readMemoryDump tests, or a crashed dump would pass for data.
std::optional<Json> runMemoryDump(const Paths& paths, std::chrono::milliseconds limit) {
  const Result<std::string> out =
      runStoreSnippet(paths, kDumpSnippet, Json{{"prof", snippetProfile(paths)}}, kDumpFailureKey, limit);
  // A failed run yields nothing, not an error, so handleInsights simply leaves out the engine's
  // keys.
  if (!out.ok()) return std::nullopt;
  return readMemoryDump(*out);
}

// These keys are the ones the script looks up in _IN, so a rename must be made on both sides. A
// missing root, owner or prof raises outside the script's try and ends it without an answer; a
// missing act or eid is caught and answered with ok false.
Json memoryControlInputJson(const MemoryControlInput& in) {
  return Json{{"root", in.root}, {"prof", in.prof}, {"owner", in.owner},
              {"act", in.act},   {"eid", in.eid},   {"txt", in.txt}};
}

// For the id "ev-7" the filled script issues "/memory delete ev-7", or "/memory correct ev-7 likes
// tea" when the action is "correct" and the text is "likes tea".
std::string memoryControlSnippet(const MemoryControlInput& in) {
  return pyScriptWithInput(kControlSnippet, memoryControlInputJson(in));
}

// A document the script printed passes through unchanged, including its own ok false and reason;
// the fixed reason is used only when no object could be read.
Json readMemoryControlReply(std::string_view output) {
  std::optional<Json> doc = outputObject(output);
  if (!doc) return Json{{"ok", false}, {"reason", kUnreadableControlReply}};
  return std::move(*doc);
}

Json runMemoryControl(PyWorker& py, const Config& cfg, const MemoryControlInput& in,
                      std::chrono::milliseconds limit) {
  // The write kind matters because each run draws a new uuid for its turn and source_ref, so a
  // repeated run would look like a new command and not like a duplicate of the first.
  const Result<std::string> out = pyExec(py, memoryControlSnippet(in), SnippetKind::write, limit, cfg);
  // The reason describes the run, not the memory: a run that failed late may already have stored
  // the event.
  if (!out.ok()) return Json{{"ok", false}, {"reason", shortErr(out.error())}};
  return readMemoryControlReply(*out);
}

}  // namespace velkin
