// Where the towns live beside the day root, and which slugs name a town.
//
//   <parent of day_root>/.velkin-worlds/<slug>/          user (generated) town packages;
//                                                         <root>/.velkin-worlds with a day root
//                                                         that is empty or "."
//   <parent of day_root>/.velkin-day-worlds/<slug>/      archived day roots, one per town
//   <parent of day_root>/.velkin-day-worlds.journal.json a switch under way (or cut short)
//   <root>/examples/worlds/<slug>/                       built-in town packages
#pragma once

#include "common/config.h"

#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::string_view kDefaultTownSlug = "wuting";

// A letter or digit followed by 1 to 40 lower-case letters, digits, "_" or "-", and not
// "world-package" (the name of the package copy inside a day root, never a town's own).
bool isTownSlug(std::string_view slug);

std::string userWorldsDir(const Config& cfg);
std::string townArchiveDir(const Config& cfg);
std::string townMoveJournalPath(const Config& cfg);

}  // namespace velkin
