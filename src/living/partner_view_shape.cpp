#include "living/partner_view_shape.h"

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

}  // namespace velkin
