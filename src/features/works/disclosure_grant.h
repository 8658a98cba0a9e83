// The disclosure grant: a Python program, run inside the distribution with the backend's own
// interpreter, that asks the day service's supply socket for a one-use grant letting the
// companion disclose one version of a work to its local owner. A share's local delivery asks for
// it just before the delivery is posted.
//
// Input (JSON through pyScriptWithInput): root, day_root, source_artifact_id, source_version_id,
// op_key. The program, in order:
//   1. either source id blank: {"ok": true, "skipped": true, "reason": "NO_SOURCE_IDS"};
//   2. puts <root>, <root>/components, <root>/components/supply and
//      <root>/components/life/scripts first on the module path;
//   3. <day_root>/instance.json no file (or a day root that is no absolute path):
//      {"ok": true, "skipped": true, "reason": "INSTANCE_MISSING"};
//   4. the instance's supply_socket (trimmed) blank or gone: "SOCKET_MISSING" (skipped as above);
//      the subject is the instance's subject, else subject_id, else "tavik";
//   5. the day-life module's supply_call(socket, "issue_grant", {"grant": {subject, capability,
//      scope, target, operation_id (op_key), use_mode "ONE_SHOT", max_uses 1}}), capability,
//      scope and target taken from the backend's governance module (DISCLOSE_CAPABILITY,
//      disclosure_scope(artifact, version), LOCAL_OWNER_TARGET);
//   6. prints {"ok": status is "ALLOW" or "OK", "status", "grant_id", "reason": the answer's
//      reason, else its detail, cut to 120 characters}.
// An exception (no such module, an unreadable instance file) escapes it and the run fails.
//
// It asks for something that must not be given twice, so it runs as SnippetKind::write: pyExec
// never runs it a second time once the sidecar may have run it.
#pragma once

#include "common/config.h"
#include "common/json.h"

#include <chrono>
#include <string>

namespace velkin {

class PyWorker;

struct DisclosureGrantInput {
  std::string root;
  std::string dayRoot;
  std::string sourceArtifactID;
  std::string sourceVersionID;
  std::string opKey;
};

// The whole program, its input filled in.
std::string disclosureGrantSnippet(const DisclosureGrantInput& in);

// Runs the program once (SnippetKind::write). What it printed, or why it failed, is nobody's
// business: the delivery goes on whatever the grant came to.
void requestDisclosureGrant(PyWorker& py, const Config& cfg, const DisclosureGrantInput& in,
                            std::chrono::milliseconds limit);

}  // namespace velkin
