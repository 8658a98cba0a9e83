/*
 * Cleans an error text of NULs and outer blanks, then limits its length in runes, not bytes.
 */
#include "common/error_text.h"

#include "common/text.h"

namespace velkin {

namespace {

std::string cleanedErrorText(std::string_view err) { return trimmed(removeNul(err)); }

}  // namespace

std::string shortErr(std::string_view err) {
  std::string s = cleanedErrorText(err);
  const auto slash = s.find_last_of("/\\");
  // "open /tmp/a.txt" becomes "a.txt"; a text ending in a slash is kept whole.
  if (slash != std::string::npos && slash + 1 < s.size()) s = s.substr(slash + 1);
  if (runeCount(s) > 160) s = truncateRunes(s, 160);
  return s;
}

std::string errText(std::string_view err) {
  return clipRunes(cleanedErrorText(err), 300);
}

}  // namespace velkin
