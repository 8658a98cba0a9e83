/*
 * Gets the memory counts by running one Python snippet over the engine's SQLite stores, and keeps
 * the last decoded result for a moment. readMemory asks the cache first; on a miss it passes the
 * memory folder to the snippet as JSON, decodes the printed object through bindFields, cleans the
 * newest text and stores the result. No lock spans the miss and the store, so two callers that
 * miss together each run the snippet and the later store wins.
 */
#include "conversation/sessions/memory_stats.h"

#include "common/error_text.h"
#include "common/record_decode.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/sessions/store_snippet.h"
#include "conversation/sessions/turn_envelope.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kMemorySnippetLimit = 25s;

// Each store is counted on its own: a missing file or a failure leaves its counts at 0. Only a
// failure of the evidence store is reported (db_error).
constexpr std::string_view kMemorySnippet = R"PY(
def count(db, table):
    return int(db.execute("SELECT COUNT(*) FROM " + table).fetchone()[0])

def count_file(path, table):
    if not os.path.isfile(path):
        return 0
    try:
        with closing(open_ro(path)) as db:
            return count(db, table)
    except Exception:
        return 0

def quietly(fn, fallback):
    try:
        return fn()
    except Exception:
        return fallback

def read_evidence(db, out):
    out["evidence"] = count(db, "evidence_events")
    row = db.execute("SELECT occurred_at, content FROM evidence_events ORDER BY rowid DESC LIMIT 1").fetchone()
    if row:
        out["last_at"] = text_of(row[0])
        out["last_text"] = strip_envelope(text_of(row[1]))[:200]

def last_decision(db):
    row = db.execute("SELECT decision_json FROM segment_decisions ORDER BY rowid DESC LIMIT 1").fetchone()
    if not row:
        return ""
    doc = json.loads(text_of(row[0]))
    return text_of(doc.get("decision")) if isinstance(doc, dict) else ""

def read_episodes(db, out):
    out["episodes"] = quietly(lambda: count(db, "episodes"), 0)
    if out["episodes"] == 0:
        out["episodes"] = quietly(lambda: count(db, "episode_evidence"), 0)
    status_count = "SELECT COUNT(*) FROM episodes WHERE status = ?"
    out["open_episodes"] = quietly(lambda: int(db.execute(status_count, ("OPEN",)).fetchone()[0]), 0)
    out["closed_episodes"] = quietly(lambda: int(db.execute(status_count, ("CLOSED",)).fetchone()[0]), 0)
    out["last_decision"] = quietly(lambda: last_decision(db), "")

def main():
    base = _IN["base"]
    out = {"evidence": 0, "episodes": 0, "understandings": 0, "recall": 0, "controls": 0,
           "open_episodes": 0, "closed_episodes": 0,
           "last_decision": "", "last_at": "", "last_text": "", "db_error": ""}
    evidence = os.path.join(base, "evidence.sqlite")
    if os.path.isfile(evidence):
        try:
            with closing(open_ro(evidence)) as db:
                read_evidence(db, out)
        except Exception as e:
            out["db_error"] = type(e).__name__
    episodes = os.path.join(base, "episodes.sqlite")
    if os.path.isfile(episodes):
        try:
            with closing(open_ro(episodes)) as db:
                read_episodes(db, out)
        except Exception:
            pass
    out["understandings"] = count_file(os.path.join(base, "understandings.sqlite"), "understandings")
    out["recall"] = count_file(os.path.join(base, "recall.sqlite"), "evaluations")
    out["controls"] = count_file(os.path.join(os.path.dirname(base), "memory-controls.sqlite"), "memory_controls")
    print(json.dumps(out, ensure_ascii=False))
)PY";

// Zeros with the failure, never cached.
MemoryStats failedStats(std::string error) {
  MemoryStats stats;
  stats.dbError = std::move(error);
  return stats;
}

}  // namespace

// These names are also the keys of the object the snippet prints, so a name changed here must
// change in the snippet's `out` as well, or that value no longer reaches its field.
void bindFields(RecordFields& fields, MemoryStats& m) {
  fields.add("evidence", m.evidence)
      .add("episodes", m.episodes)
      .add("understandings", m.understandings)
      .add("recall", m.recall)
      .add("controls", m.controls)
      .add("open_episodes", m.openEpisodes)
      .add("closed_episodes", m.closedEpisodes)
      .add("last_decision", m.lastDecision)
      .add("last_at", m.lastAt)
      .add("last_text", m.lastText)
      .add("db_error", m.dbError);
}

std::optional<MemoryStats> MemoryStatsCache::find(const std::string& key, SystemTime now) const {
  std::lock_guard lock(mu_);
  // Before the first store key_ is empty and differs from every key, even an empty one, so the
  // default stats_ are never handed out. With an entry stored at 10.000 s, a lookup at 11.499 s
  // hits and one at 11.500 s misses.
  if (key_ != key || now - at_ >= kFreshFor) return std::nullopt;
  return stats_;
}

// Replaces the single entry, whatever its key was: after a change of profile the former profile's
// counts are gone, and going back to it needs a new run.
void MemoryStatsCache::store(std::string key, SystemTime at, MemoryStats stats) {
  std::lock_guard lock(mu_);
  key_ = std::move(key);
  at_ = at;
  stats_ = std::move(stats);
}

MemoryStats readMemory(const Paths& paths) {
  // The separator keeps pairs apart that would otherwise join to the same text, such as "ab" with
  // "c" and "a" with "bc".
  const std::string key = paths.config().distro + "|" + paths.config().profile;
  MemoryStatsCache& cache = paths.readers().memoryCache();
  if (std::optional<MemoryStats> cached = cache.find(key, paths.now())) return *cached;

  // No slash may follow "memory": the snippet finds the controls store through
  // os.path.dirname(base), which turns ".../state/memory" into ".../state" but would turn
  // ".../state/memory/" into ".../state/memory", where memory-controls.sqlite is not looked for by
  // design.
  const Json input = {{"base", snippetProfile(paths) + "/tavik/state/memory"}};
  const Result<std::string> out = runStoreSnippet(paths, kMemorySnippet, input, "db_error", kMemorySnippetLimit);
  if (!out.ok()) return failedStats(shortErr(out.error()));
  MemoryStats stats;
  if (!decodeRecord(*out, stats).ok()) return failedStats("解析失败");
  // The snippet has already taken an envelope off and cut the text to 200 characters, so this pass
  // sees only that short text. It must come before the store, so that a cache hit returns the same
  // text as the first reading.
  stats.lastText = stripInjectedTurnEnvelope(stats.lastText);
  // The clock is read again here because the age counts from the end of the run: stamped with its
  // start, a run of 2 s would be stale as soon as it was stored. A reply that decodes is cached
  // even when its db_error names a failure of the evidence store.
  cache.store(key, paths.now(), stats);
  return stats;
}

}  // namespace velkin
