/*
 * Narrows JSON objects by a list of names, either dropping the listed members or building a new
 * object from them alone.
 */
#include "living/partner_view_shape.h"

namespace velkin {

void eraseMembers(Json& object, std::initializer_list<std::string_view> names) {
  if (!object.is_object()) return;
  for (const std::string_view name : names) {
    // Only top-level members go; a member of the same name nested deeper stays.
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

}  // namespace velkin
