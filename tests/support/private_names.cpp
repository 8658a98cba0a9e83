/*
 * Walks a JSON value depth first and hands each object key to a visitor, which either collects it
 * or first looks it up in lists of names.
 */
#include "support/private_names.h"

#include "common/text.h"

#include <algorithm>

namespace velkin {

namespace {

// Calls visit with every member name anywhere in value.
template <typename Visit>
void eachMemberName(const Json& value, Visit& visit) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // A parent's name comes before those inside it, and a name met twice is passed on twice.
      visit(it.key());
      eachMemberName(*it, visit);
    }
  } else if (value.is_array()) {
    for (const Json& element : value) eachMemberName(element, visit);
  }
}

}  // namespace

std::vector<std::string> labelledNamesIn(const Json& value, std::initializer_list<const PrivateNames*> lists) {
  std::vector<std::string> found;
  auto visit = [&lists, &found](const std::string& key) {
    // Only the lookup uses the folded name: " Email " matches a list entry "email" but is reported
    // as it came.
    const std::string name = toLowerUnicode(trimSpace(key));
    if (std::any_of(lists.begin(), lists.end(), [&name](const PrivateNames* l) { return l->count(name) > 0; })) {
      found.push_back(key);
    }
  };
  eachMemberName(value, visit);
  return found;
}

std::vector<std::string> memberNamesIn(const Json& value) {
  std::vector<std::string> names;
  auto visit = [&names](const std::string& key) { names.push_back(key); };
  eachMemberName(value, visit);
  return names;
}

bool hasMemberNamed(const Json& value, const std::string& name) {
  const std::vector<std::string> names = memberNamesIn(value);
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace velkin
