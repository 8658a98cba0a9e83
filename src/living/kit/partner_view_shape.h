// Building blocks of the family scrubbers that cut a day-service module's data down to the
// partner's view. Each works on a copy the scrubber already owns; member names are compared
// exactly, as the modules spell them (copyWithoutFoldedMembers aside).
//
//   Json view = copyWithoutMembers(data, {"private_note", "raw_internal"});
//   reshapeObjectMember(view, "schedule", [](Json& schedule) { eraseMembers(schedule, {"obligations"}); });
//   reshapeObjectEntries(view, "held_threads", [](Json& thread) { eraseMembers(thread, {"private_note"}); });
#pragma once

#include "common/json.h"

#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

namespace velkin {

// Removes the named members of an object (nothing for any other value).
void eraseMembers(Json& object, std::initializer_list<std::string_view> names);

// A copy of an object without the named members.
Json copyWithoutMembers(const Json& object, std::initializer_list<std::string_view> names);

// A new object with exactly the named members of an object, each null where it is missing.
Json pickMembers(const Json& object, std::initializer_list<std::string_view> names);

// A copy of an object without the members whose name, trimmed and lower-cased (Unicode), is one of
// `lowerCaseNames`; the members kept keep their names as they came. Any other value is copied.
Json copyWithoutFoldedMembers(const Json& object, std::span<const std::string_view> lowerCaseNames);

// A copy of a module's document stamped as the partner's default view: view "partner_default"
// and private_text_included false.
Json partnerDefaultView(const Json& document);

// When parent[key] is an object, hands it to reshape (which changes it in place).
template <class Reshape>
void reshapeObjectMember(Json& parent, std::string_view key, Reshape&& reshape) {
  const auto it = parent.find(key);
  if (it != parent.end() && it->is_object()) reshape(*it);
}

// When parent[key] is a list, keeps only its object entries, each handed to reshape.
template <class Reshape>
void reshapeObjectEntries(Json& parent, std::string_view key, Reshape&& reshape) {
  const auto it = parent.find(key);
  if (it == parent.end() || !it->is_array()) return;
  Json kept = Json::array();
  for (Json& entry : *it) {
    if (!entry.is_object()) continue;
    reshape(entry);
    kept.push_back(std::move(entry));
  }
  *it = std::move(kept);
}

}  // namespace velkin
