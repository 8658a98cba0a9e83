/*
 * Stores the question that came with an accepted work under that work's id and adds the stored row
 * to the reply.
 */
#include "features/works/future_question_hook.h"

#include "common/text.h"
#include "features/works/artifact_meta.h"
#include "living/stores/companion_stores.h"

namespace velkin {

bool workAccepted(const Json& reply) {
  return jsonBool(reply, "ok") || jsonString(reply, "status") == "applied";
}

void runFutureQuestionHook(CompanionStores& stores, Json& reply, const FutureQuestionHook& hook) {
  if (trimSpace(hook.question).empty() || !workAccepted(reply)) return;
  const ArtifactMeta meta = extractArtifactMetaFromDoc(&reply);
  // The hook's own id, when set, wins over the one found in the reply.
  const std::string artifactID = hook.artifactID.value_or(meta.artifactID);
  if (artifactID.empty()) return;
  const Result<FutureQuestionEntry> saved = stores.upsertFutureQuestion(FutureQuestionUpsert{
      .artifactID = artifactID,
      .artifactTitle = hook.title,
      .versionID = meta.versionID,
      .versionNumber = meta.versionNumber,
      .question = hook.question,
  });
  // A failed save leaves the reply as it was, so the work's own outcome still reaches the caller.
  if (saved.ok()) reply["saved_future_question"] = companionRowJson(*saved);
}

}  // namespace velkin
