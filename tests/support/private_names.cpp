#include "support/private_names.h"

#include "common/text.h"

#include <algorithm>

namespace velkin {

namespace {

void collect(const Json& value, const std::vector<const PrivateNames*>& lists, std::vector<std::string>& found) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string name = toLowerUnicode(trimSpace(it.key()));
      if (std::any_of(lists.begin(), lists.end(), [&name](const PrivateNames* l) { return l->count(name) > 0; })) {
        found.push_back(it.key());
      }
      collect(*it, lists, found);
    }
  } else if (value.is_array()) {
    for (const Json& element : value) collect(element, lists, found);
  }
}

}  // namespace

std::vector<std::string> labelledNamesIn(const Json& value, std::initializer_list<const PrivateNames*> lists) {
  std::vector<std::string> found;
  collect(value, std::vector<const PrivateNames*>(lists), found);
  return found;
}

}  // namespace velkin
