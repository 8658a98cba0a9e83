// The reading bind: a Python program, run inside the distribution with the backend's own
// interpreter, that creates the reading artifact through the day service's supply socket and
// names it in the day root's instance files. The day service reads the binding when it starts, so
// the caller restarts it after a new one.
//
// Input (JSON through pyScriptWithInput): root, day_root, title, content, op_key, rebind. The
// program, in order:
//   1. puts <root>, <root>/components and <root>/components/life/scripts first on the module path
//      and loads the backend's day-life module (day_life), whose supply_call(socket, operation,
//      fields) makes one exchange with the supply socket and returns its answer;
//   2. <day_root>/instance.json missing, or a day root that is no absolute path (blank, or a
//      Windows one): {"ok": false, "reason": "INSTANCE_MISSING"}; present but not one JSON
//      object: "INSTANCE_UNREADABLE"; one-day/instance.json present but not one JSON object:
//      "ONE_DAY_INSTANCE_UNREADABLE" (both files are read before anything is created);
//   3. a reading_artifact_id already named and no rebind asked:
//      {"ok": true, "already_bound": true, "artifact_id"};
//   4. "create_artifact" on the instance's supply_socket with grant_id (artifact_grant_id),
//      operation_key (op_key) and artifact {subject_id (subject, else "tavik"), workspace_id,
//      title, content};
//   5. an answer whose status is not "OK" or that names no artifact_id: {"ok": false, "reason":
//      its detail, else its status, else "SUPPLY_REFUSED"};
//   6. instance.json gets reading_artifact_id; one-day/instance.json, when it exists, gets it too
//      and env.TAVIK_LIFE_READING_ARTIFACT_ID (env made when it is not an object). Each file is
//      written whole: sorted keys, two-space indent, non-ASCII kept, to a unique ".tmp" file
//      beside it (its mode kept), flushed to disk, then renamed over it;
//   7. {"ok": true, "bound": true, "artifact_id", "version_id"}.
// An exception (no such module, no socket) escapes it, and the run fails with its text.
//
// It writes, so it runs as SnippetKind::write: pyExec never runs it a second time once the sidecar
// may have run it.
#pragma once

#include "common/config.h"
#include "common/json.h"

#include <chrono>
#include <string>
#include <string_view>

namespace velkin {

class PyWorker;

struct ReadingBindInput {
  std::string root;
  std::string dayRoot;
  std::string title;
  std::string content;
  std::string opKey;
  bool rebind = false;
};

Json readingBindInputJson(const ReadingBindInput& in);
// The whole program, its input filled in.
std::string readingBindSnippet(const ReadingBindInput& in);

enum class ReadingBindKind {
  failed,  // the run failed or the program refused; reason says why
  bound,   // a new reading artifact is named in the instance files
  kept,    // a reading artifact was bound before and no rebind was asked
};

struct ReadingBindOutcome {
  ReadingBindKind kind = ReadingBindKind::failed;
  std::string reason;      // failed: never empty
  std::string artifactID;  // bound and kept: the artifact the program named ("" when none)
};

inline constexpr std::string_view kReadingBindFailed = "创建共读读物失败";

// What the program printed: one JSON object whose ok is true gives bound (bound true) or kept;
// anything else fails with the object's reason text, else "创建共读读物失败".
ReadingBindOutcome readReadingBindOutput(std::string_view printed);

// Runs the program; a failed run fails with shortErr of its error.
ReadingBindOutcome runReadingBind(PyWorker& py, const Config& cfg, const ReadingBindInput& in,
                                  std::chrono::milliseconds limit);

}  // namespace velkin
