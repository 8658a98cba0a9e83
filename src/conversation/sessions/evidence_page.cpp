/*
 * Gives the newest evidence events as a page, with the corrections and suppressions of the
 * controls database applied. readEvidence checks that the evidence file exists, then runs a Python
 * snippet that reads both databases and prints the total, the items and an error. The C++ side
 * decodes that reply, strips envelopes again and fills in the shown count.
 */
#include "conversation/sessions/evidence_page.h"

#include "common/error_text.h"
#include "common/record_decode.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/sessions/store_snippet.h"
#include "conversation/sessions/turn_envelope.h"
#include "platform/wsl_host.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kEvidenceSnippetLimit = 25s;
constexpr int kDefaultEvidenceLimit = 100;
constexpr int kMaxEvidenceLimit = 500;

constexpr std::string_view kEvidenceSnippet = R"PY(
MEMORY_COMMANDS = ("/memory", "/tavik_memory")

def corrected_text(content):
    parts = content.split(None, 3)
    if len(parts) == 4 and parts[0] in MEMORY_COMMANDS and parts[1] == "correct":
        return parts[3]
    return content

def event_by_id(db, event_id):
    return db.execute("SELECT conversation_id, turn_id, content FROM evidence_events WHERE event_id = ?",
                      (event_id,)).fetchone()

def apply_control(db, kind, target, replacement, blocked, corrections):
    blocked.add(text_of(target))
    found = event_by_id(db, target)
    if found is not None and text_of(found[0]) and text_of(found[1]):
        for (event_id,) in db.execute(
                "SELECT event_id FROM evidence_events WHERE conversation_id = ? AND turn_id = ?",
                (found[0], found[1])):
            blocked.add(text_of(event_id))
    if text_of(kind) == "CORRECT" and text_of(replacement):
        repl = event_by_id(db, replacement)
        if repl is not None:
            corrections[text_of(replacement)] = corrected_text(text_of(repl[2]))

def read_controls(db, controls_path):
    blocked, corrections = set(), {}
    try:
        with closing(open_ro(controls_path)) as controls:
            rows = controls.execute(
                "SELECT kind, target_event, replacement_event FROM memory_controls ORDER BY rowid").fetchall()
    except Exception:
        return blocked, corrections
    for kind, target, replacement in rows:
        try:
            apply_control(db, kind, target, replacement, blocked, corrections)
        except Exception:
            pass
    return blocked, corrections

def is_memory_command(text):
    return text.startswith("/memory ") or text.startswith("/tavik_memory ")

def item_of(row, blocked, corrections):
    event_id, at, speaker, origin, epistemic, status, content = row
    key = text_of(event_id)
    content = text_of(content)
    is_blocked = key in blocked
    corrected = key in corrections and not is_blocked
    text = strip_envelope(corrections[key] if corrected else content)
    return {"id": key, "at": text_of(at), "speaker": text_of(speaker), "origin": text_of(origin),
            "epistemic": text_of(epistemic), "status": text_of(status), "text": text[:400],
            "corrected": corrected,
            "suppressed": is_blocked or (not corrected and (is_memory_command(content)
                                                            or is_memory_command(strip_envelope(content))))}

def main():
    state = os.path.join(_IN["prof"], "tavik", "state")
    evidence = os.path.join(state, "memory", "evidence.sqlite")
    page = {"total": 0, "items": [], "error": ""}
    if not os.path.isfile(evidence):
        print(json.dumps(page))
        return
    try:
        with closing(open_ro(evidence)) as db:
            page["total"] = int(db.execute("SELECT COUNT(*) FROM evidence_events").fetchone()[0])
            controls_path = os.path.join(state, "memory-controls.sqlite")
            blocked, corrections = (read_controls(db, controls_path) if os.path.isfile(controls_path)
                                    else (set(), {}))
            rows = db.execute(
                "SELECT event_id, occurred_at, speaker, source_origin, epistemic_role, delivery_status, content "
                "FROM evidence_events ORDER BY rowid DESC LIMIT ?", (int(_IN["limit"]),)).fetchall()
            page["items"] = [item_of(row, blocked, corrections) for row in rows]
    except Exception as e:
        page["items"] = []
        page["error"] = type(e).__name__
    print(json.dumps(page, ensure_ascii=False))
)PY";

// Serves failures of the run and of the decoding. A failure inside the snippet comes back as a
// normal page with its items cleared and its error set, and it can still carry the total if that
// was counted first.
EvidencePage failedPage(std::string error) {
  EvidencePage page;
  page.error = std::move(error);
  return page;
}

}  // namespace

// These keys must match the ones item_of prints in the snippet, or the member keeps its default.
void bindFields(RecordFields& fields, EvidenceItem& e) {
  fields.add("id", e.id)
      .add("at", e.at)
      .add("speaker", e.speaker)
      .add("origin", e.origin)
      .add("epistemic", e.epistemic)
      .add("status", e.status)
      .add("text", e.text)
      .add("corrected", e.corrected)
      .add("suppressed", e.suppressed);
}

// The snippet does not print shown; it is bound here for the page's own output, and readEvidence
// sets it after decoding.
void bindFields(RecordFields& fields, EvidencePage& p) {
  fields.add("total", p.total).add("shown", p.shown).add("items", p.items).add("error", p.error);
}

EvidencePage readEvidence(const Paths& paths, int limit) {
  // Values outside 1 to 500 give the default rather than the nearest bound: 0 and 501 both become
  // 100.
  const int effective = limit >= 1 && limit <= kMaxEvidenceLimit ? limit : kDefaultEvidenceLimit;
  // A profile without an evidence store is an empty page with no error, answered without starting
  // the snippet. The snippet checks again, since the file can disappear in between.
  if (!paths.host().shareExists(paths.profileFile("tavik/state/memory/evidence.sqlite"))) return EvidencePage{};

  const Json input = {{"prof", snippetProfile(paths)}, {"limit", effective}};
  const Result<std::string> out = runStoreSnippet(paths, kEvidenceSnippet, input, "error", kEvidenceSnippetLimit);
  if (!out.ok()) return failedPage(shortErr(out.error()));
  EvidencePage page;
  if (!decodeRecord(*out, page).ok()) return failedPage("解析失败");
  // The text was already cut to 400 characters in the snippet. Items left blank stay on the page,
  // unlike in readHistory, so each fetched row remains visible with its flags.
  for (EvidenceItem& item : page.items) item.text = stripInjectedTurnEnvelope(item.text);
  // Counts the items on this page, while total counts the whole table: 1200 events with a limit of
  // 100 give total 1200 and shown 100.
  page.shown = static_cast<int>(page.items.size());
  return page;
}

}  // namespace velkin
