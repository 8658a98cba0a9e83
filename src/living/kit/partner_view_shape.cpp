/*
 * Cuts JSON documents down by member name: the copying functions return a new value and leave
 * their input untouched, while eraseMembers changes its argument in place and does the removal for
 * copyWithoutMembers.
 */
#include "living/kit/partner_view_shape.h"

#include "common/text.h"

#include <algorithm>

namespace velkin {

void eraseMembers(Json& object, std::initializer_list<std::string_view> names) {
  if (!object.is_object()) return;
  for (const std::string_view name : names) {
    if (const auto it = object.find(name); it != object.end()) object.erase(it);
  }
}

Json copyWithoutMembers(const Json& object, std::initializer_list<std::string_view> names) {
  Json copy = object;
  eraseMembers(copy, names);
  return copy;
}

Json pickMembers(const Json& object, std::initializer_list<std::string_view> names) {
  Json out = Json::object();
  for (const std::string_view name : names) out[std::string(name)] = jsonMemberOrNull(object, name);
  return out;
}

Json copyWithoutFoldedMembers(const Json& object, std::span<const std::string_view> lowerCaseNames) {
  if (!object.is_object()) return object;
  Json copy = Json::object();
  for (const auto& [key, value] : object.items()) {
    // Only the key is folded, so the listed names must already be lower case: " Mood " becomes
    // "mood" and matches a listed "mood", but a listed "Mood" would match nothing.
    const std::string folded = toLowerUnicode(trimSpace(key));
    if (std::find(lowerCaseNames.begin(), lowerCaseNames.end(), folded) == lowerCaseNames.end()) copy[key] = value;
  }
  return copy;
}

Json partnerDefaultView(const Json& document) {
  Json out = document;
  out["view"] = "partner_default";
  out["private_text_included"] = false;
  return out;
}

}  // namespace velkin
