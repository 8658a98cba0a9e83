// The future-question hook of project creation and commits: a question the user leaves with a
// new work or a new version is stored once the day service has taken the work, and the stored
// entry is added to the relayed reply as "saved_future_question".
#pragma once

#include "common/json.h"

#include <optional>
#include <string>

namespace velkin {

class CompanionStores;

struct FutureQuestionHook {
  std::string question{};                   // the request's future_question, as sent
  std::string title{};                      // the request's title, as sent
  std::optional<std::string> artifactID{};  // a commit: the request's trimmed id; a creation: none
};

// Whether the day service took the work: its ok is true, or its status is the text "applied".
bool workAccepted(const Json& reply);

// Skipped for a blank question or a reply that did not accept the work, and for a creation whose
// reply names no work. Otherwise the question is stored without an id, for the work and the
// version the reply names (extractArtifactMetaFromDoc), and on success added to the reply. A
// failed store adds nothing; the reply is relayed either way.
void runFutureQuestionHook(CompanionStores& stores, Json& reply, const FutureQuestionHook& hook);

}  // namespace velkin
