// The one walk of the v0.8 scrubbers over a list of entries: each element that `keep` passes is
// rebuilt, and a rebuilt entry that comes back null or empty is dropped. The list's order is
// kept; a value that is not a list gives [].
#pragma once

#include "common/json.h"

#include <utility>

namespace velkin {

template <typename Keep, typename Rebuild>
Json filterV08Entries(const Json& value, Keep keep, Rebuild rebuild) {
  Json out = Json::array();
  if (!value.is_array()) return out;
  for (const Json& element : value) {
    if (!keep(element)) continue;
    Json entry = rebuild(element);
    if (!entry.is_null() && !entry.empty()) out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace velkin
