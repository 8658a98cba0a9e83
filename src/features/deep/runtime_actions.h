// The runtime route's fourteen partner actions: eight built inline (a probe coalesced, the budget
// mode, a carrier check, the moving suitcase, a taste observation, the preference and skill
// rechecks) and six closure actions built by buildV02RuntimeClosurePayload (retirement prepared,
// confirmed or cancelled, a representation lease revoked, the proactive outbound settings and the
// answer to a queued message). Every one carries an operation key.
#pragma once

#include "common/json.h"
#include "features/deep/deep_fields.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// keep_skill_ids of the moving suitcase, as a list or as one text split at commas, semicolons,
// their full-width forms and line feeds: each id cut to 80 characters, blanks skipped, repeats
// dropped (the first keeps its place). Of a list only the first 32 elements are examined, and
// each must be a string; of a text, collection stops at 32 ids. Missing or null gives an empty
// list; any other value, or a list element that is not a string, gives nullopt.
std::optional<std::vector<std::string>> v02KeepSkillIDs(const Json* value);

// The six closure actions' payloads without action and operation key; any other action is
// refused 403 FORBIDDEN_PARTNER_ACTION.
DeepBuild buildV02RuntimeClosurePayload(std::string_view action, const Json& request);

}  // namespace velkin
