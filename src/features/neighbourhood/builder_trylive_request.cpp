/*
 * Turns two list members of the page's body into the members sent upstream. Both rules follow one
 * path: an absent or null list is accepted with nothing to send, a value that is no list is
 * refused, and otherwise a clean list is built and passed to sentWhenAny. A refusal drops the
 * whole list, never just the bad element.
 */
#include "features/neighbourhood/builder_trylive_request.h"

#include "common/text.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>
#include <string>

namespace velkin {

namespace {

constexpr int kEdgeRunes = 64;

// The member when it is given (present and not null).
const Json* given(const Json& body, std::string_view name) {
  const Json* value = jsonMember(body, name);
  return value != nullptr && !value->is_null() ? value : nullptr;
}

// Accepting an empty object keeps "nothing to send" apart from a refusal.
RuleOutcome sentWhenAny(std::string_view name, Json list) {
  if (list.empty()) return RuleOutcome::accepted(Json::object());
  return RuleOutcome::accepted(Json{{std::string(name), std::move(list)}});
}

}  // namespace

RuleOutcome trialInjections(const Json& body) {
  constexpr std::string_view kRefusal = "INVALID_TRYLIVE_INJECTIONS";
  const Json* value = given(body, "injections");
  if (value == nullptr) return RuleOutcome::accepted(Json::object());
  if (!value->is_array()) return RuleOutcome::refused(kRefusal);
  Json words = Json::array();
  for (const Json& element : *value) {
    if (!element.is_string()) return RuleOutcome::refused(kRefusal);
    const std::string word = toLowerUnicode(trimSpace(element.get_ref<const std::string&>()));
    // Checked before the duplicate test, so an unknown word refuses at any position. [" Rain",
    // "rain", "restart_gap"] gives ["rain", "restart_gap"].
    if (std::find(kTrialInjections.begin(), kTrialInjections.end(), word) == kTrialInjections.end()) {
      return RuleOutcome::refused(kRefusal);
    }
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  }
  return sentWhenAny("injections", std::move(words));
}

RuleOutcome blockedEdges(const Json& body) {
  constexpr std::string_view kRefusal = "INVALID_BLOCKED_EDGES";
  const Json* value = given(body, "blocked_edges");
  if (value == nullptr) return RuleOutcome::accepted(Json::object());
  if (!value->is_array()) return RuleOutcome::refused(kRefusal);
  Json edges = Json::array();
  // Of 20 elements, those from index 16 on are not read, so a number there refuses nothing. Empty
  // strings use up places among the 16.
  const std::size_t looked = std::min(value->size(), kBlockedEdgesLooked);
  for (std::size_t i = 0; i < looked; ++i) {
    const Json& element = (*value)[i];
    if (!element.is_string()) return RuleOutcome::refused(kRefusal);
    std::string edge = v04TruncateRunes(element.get_ref<const std::string&>(), kEdgeRunes);
    if (!edge.empty()) edges.push_back(std::move(edge));
  }
  return sentWhenAny("blocked_edges", std::move(edges));
}

}  // namespace velkin
