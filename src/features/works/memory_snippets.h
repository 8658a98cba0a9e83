// The two Python snippets of the memory routes and the readers of what they print.
//
// The store dump reads the engine's episode and understanding stores (<profile>/tavik/state/
// memory/episodes.sqlite and understandings.sqlite) through the store head's open_ro: per store,
// the newest 15 rows of the first table that gives any, skipping SQLite's own tables and those
// whose name holds "meta", "schema" or "cursor"; null and binary columns are dropped, a row left
// with nothing is dropped, the others carry "_table". Table names are quoted as SQL identifiers
// and the row limit is bound, so no name in a store can change a statement. It prints
// {"episodes": [...], "understandings": [...]}.
//
// The memory control writes the user's "/memory delete <id>" or "/memory correct <id> <text>"
// into the engine's memory as a user event of the local conversation, through the engine's own
// modules under the backend root, and lets its control ledger carry it out:
//   components/native/adapters  tavik_memory_bridge    bridge_from_env(env) -> bridge with
//                                                      load_binding() (its "conversation_id") and
//                                                      write_user_event(...) -> receipt {"status"}
//   components/native/src       memory_control_ledger  MemoryControlLedger(control_db, evidence_db,
//                                                      owner=, conversation_id=) with initialize()
//                                                      and handle(command, source_ref=) -> answer
//   components/native/src       episode_worker         EpisodeWorker(EvidenceReader(evidence_db),
//                                                      EpisodeStore(episodes_db),
//                                                      ConservativeBoundaryJudge()).run_once()
// It prints {"ok": true, "reply": <the ledger's answer>} or {"ok": false, "reason": <why>}. It
// writes, so it runs as SnippetKind::write: never twice once the sidecar may have run it.
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "common/result.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

class Paths;
class PyWorker;

// ---- the store dump ----

// What the dump printed, when it is one JSON object that is not the head's failure form.
std::optional<Json> readMemoryDump(std::string_view output);
// Runs the dump on the paths' profile; nothing when the run failed or printed something else.
std::optional<Json> runMemoryDump(const Paths& paths, std::chrono::milliseconds limit);

// ---- the memory control ----

struct MemoryControlInput {
  std::string root;    // the backend root, as a path inside the distribution
  std::string prof;    // the profile, the same
  std::string owner;   // the engine's owner ("local-owner" when it has none)
  std::string act;     // "delete" or "correct"
  std::string eid;     // the remembered event
  std::string txt;     // the corrected wording (unused by a delete)
};

Json memoryControlInputJson(const MemoryControlInput& in);
// The whole snippet, its input filled in.
std::string memoryControlSnippet(const MemoryControlInput& in);

inline constexpr std::string_view kUnreadableControlReply = "解析结果失败";
// What the control printed when it is one JSON object; else {"ok": false, "reason": "解析结果失败"}.
Json readMemoryControlReply(std::string_view output);
// Runs the control snippet; a failed run gives {"ok": false, "reason": shortErr(error)}.
Json runMemoryControl(PyWorker& py, const Config& cfg, const MemoryControlInput& in,
                      std::chrono::milliseconds limit);

}  // namespace velkin
