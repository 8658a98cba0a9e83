/*
 * Derives the towns' folders from the configured day root and checks slugs before they become
 * folder names.
 */
#include "living/world/town_paths.h"

#include "common/text.h"
#include "platform/wsl_env.h"

namespace velkin {

bool isTownSlug(std::string_view slug) {
  // 41 is the first character plus at most 40 more, matching the SLUG pattern in the Python
  // programs.
  if (slug.size() < 2 || slug.size() > 41 || slug == "world-package") return false;
  const auto lowerOrDigit = [](char c) { return isAsciiLower(c) || isAsciiDigit(c); };
  if (!lowerOrDigit(slug.front())) return false;
  for (char c : slug.substr(1)) {
    if (!lowerOrDigit(c) && c != '_' && c != '-') return false;
  }
  return true;
}

std::string userWorldsDir(const Config& cfg) {
  const std::string dayRoot(trimSpace(cfg.dayRoot));
  // Neither value has a usable parent, so the program root stands in.
  if (dayRoot.empty() || dayRoot == ".") return cfg.root + "/.velkin-worlds";
  return posixParent(dayRoot) + "/.velkin-worlds";
}

std::string townArchiveDir(const Config& cfg) { return posixParent(trimSpace(cfg.dayRoot)) + "/.velkin-day-worlds"; }

std::string townMoveJournalPath(const Config& cfg) { return townArchiveDir(cfg) + ".journal.json"; }

}  // namespace velkin
