/*
 * Searches with two sets at once: the always-private names and the caller's extra.
 */
#include "support/v03_private_names.h"

#include "support/private_names.h"

namespace velkin {

std::vector<std::string> v03PrivateNamesIn(const Json& value, const std::set<std::string>& extra) {
  return labelledNamesIn(value, {&kV03AlwaysPrivateNames, &extra});
}

}  // namespace velkin
