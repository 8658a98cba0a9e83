#include "support/v03_private_names.h"

#include "common/text.h"

namespace velkin {

namespace {

void collect(const Json& value, const std::set<std::string>& extra, std::vector<std::string>& found) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string name = toLowerUnicode(trimSpace(it.key()));
      if (kV03AlwaysPrivateNames.count(name) || extra.count(name)) found.push_back(it.key());
      collect(*it, extra, found);
    }
  } else if (value.is_array()) {
    for (const Json& element : value) collect(element, extra, found);
  }
}

}  // namespace

std::vector<std::string> v03PrivateNamesIn(const Json& value, const std::set<std::string>& extra) {
  std::vector<std::string> found;
  collect(value, extra, found);
  return found;
}

}  // namespace velkin
