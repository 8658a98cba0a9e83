// How the v0.4 families (the street and yard, the playful days, the builder's try-live bench) read
// their document: the v0.3/v0.4 reading, with the whole answer scrubbed when it carries no data
// object, the view also written as data, and no reason member on success.
#pragma once

#include "living/kit/v07_frame.h"

#include <string_view>

namespace velkin {

inline V07Read v04Reading(std::string_view phonePath) {
  return {.codes = V07UnavailableReadCode{},
          .phonePath = phonePath,
          .wholeDocumentWhenNoData = true,
          .alsoAsData = true,
          .reasonOnlyOnFailure = true};
}

}  // namespace velkin
