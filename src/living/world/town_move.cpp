/*
 * Tells from the journal file whether a town switch was cut short, and runs the recovery program
 * that undoes it.
 */
#include "living/world/town_move.h"

#include "common/json.h"
#include "common/text.h"
#include "living/world/town_paths.h"
#include "living/world/town_snippets.h"
#include "platform/py_worker.h"
#include "platform/wsl_host.h"

namespace velkin {

bool townMovePending(const WslHost& host, const Config& cfg) {
  // No day root means no parent folder in which a journal could lie.
  if (trimSpace(cfg.dayRoot).empty()) return false;
  return host.shareExists(host.sharePath(cfg.distro, townMoveJournalPath(cfg)));
}

Status recoverTownMove(WslHost& host, const Config& cfg, std::chrono::milliseconds limit) {
  const std::string snippet = pyScriptWithInput(townRecoverySnippet(), Json{{"journal", townMoveJournalPath(cfg)}});
  const Result<std::string> out = runPyOnce(host, snippet, limit, cfg);
  // The error text may quote the program, so its input is redacted before the error travels on.
  if (!out.ok()) return Error{redactSnippetInput(out.error(), snippet)};
  const Result<Json> reply = parseJson(trimSpace(*out));
  if (!reply.ok() || !reply->is_object()) return Error{"unreadable recovery reply"};
  if (!jsonBool(*reply, "ok")) return Error{jsonString(*reply, "reason", "recovery failed")};
  // The file itself has the last word, even after an ok reply.
  if (townMovePending(host, cfg)) return Error{"journal still present"};
  return {};
}

}  // namespace velkin
