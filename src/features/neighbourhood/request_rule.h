// The neighbourhood routes' rules that the field kinds of the v07 frame do not state: pure
// functions from the request body to the members they add upstream or the code that refuses it,
// run by the frame as V07Checks through applyRule.
#pragma once

#include "common/json.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/v07_frame.h"

#include <initializer_list>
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
inline std::optional<PartnerRefusal> applyRule(const RuleOutcome& outcome, Json& upstream) {
  if (!outcome.refusal.empty()) return partnerRefusal(400, outcome.refusal);
  for (auto it = outcome.members.begin(); it != outcome.members.end(); ++it) upstream[it.key()] = *it;
  return std::nullopt;
}

// Accepted when the rebuilt request carries at least one of the members, else refused with code.
inline RuleOutcome needsOneOf(const Json& upstream, std::initializer_list<std::string_view> members,
                              std::string_view code) {
  for (const std::string_view member : members) {
    if (upstream.contains(member)) return RuleOutcome::accepted(Json::object());
  }
  return RuleOutcome::refused(code);
}

// A V07Check: a body naming a partner-forbidden member at its top (v08HasForbiddenPartnerField:
// author_side, visibility, uid, by, actor, subject, capability, capability_token; trimmed, any
// case) is refused with 400 "INVALID_FIELDS" before any of its fields is read.
inline std::optional<PartnerRefusal> refuseForbiddenFields(const V07Call& call, Json& upstream) {
  if (v08HasForbiddenPartnerField(call.body).empty()) return std::nullopt;
  return applyRule(RuleOutcome::refused("INVALID_FIELDS"), upstream);
}

}  // namespace velkin
