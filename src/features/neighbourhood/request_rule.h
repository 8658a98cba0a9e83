// The neighbourhood routes' rules that the field kinds of the v07 frame do not state: pure
// functions from the request body to the members they add upstream or the code that refuses it,
// run by the frame as V07Checks through applyRule.
#pragma once

#include "common/json.h"
#include "living/v07_frame.h"

#include <optional>
#include <string_view>
#include <utility>

namespace velkin {

// What a rule makes of a body: members for the upstream request, or the refusing code.
struct RuleOutcome {
  Json members = Json::object();
  std::string_view refusal{};  // empty: accepted

  static RuleOutcome refused(std::string_view code) { return {Json::object(), code}; }
  static RuleOutcome accepted(Json members) { return {std::move(members), {}}; }
};

// Adds the outcome's members to upstream, or gives its refusal: 400 {ok: false, reason: code}.
inline std::optional<V07Refusal> applyRule(const RuleOutcome& outcome, Json& upstream) {
  if (!outcome.refusal.empty()) return V07Refusal{400, Json{{"ok", false}, {"reason", outcome.refusal}}};
  for (auto it = outcome.members.begin(); it != outcome.members.end(); ++it) upstream[it.key()] = *it;
  return std::nullopt;
}

}  // namespace velkin
