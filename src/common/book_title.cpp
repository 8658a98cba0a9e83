/*
 * Strips title marks from both ends, one per pass, until a pass finds none.
 */
#include "common/book_title.h"

#include "common/text.h"

namespace velkin {

std::string bareBookTitle(std::string_view title) {
  static constexpr std::string_view kOpen[] = {"《", "「", "『"};
  static constexpr std::string_view kClose[] = {"》", "」", "』"};
  std::string_view text = trimSpace(title);
  // Opening and closing marks are not paired: "《潮汐" also loses its mark. Trimming after each cut
  // exposes marks behind spaces, so "《 「潮汐」 》" ends as "潮汐".
  const auto cutOne = [&text] {
    for (const std::string_view mark : kOpen) {
      if (startsWith(text, mark)) {
        text = trimSpace(text.substr(mark.size()));
        return true;
      }
    }
    for (const std::string_view mark : kClose) {
      if (endsWith(text, mark)) {
        text = trimSpace(text.substr(0, text.size() - mark.size()));
        return true;
      }
    }
    return false;
  };
  while (cutOne()) {
  }
  return std::string(text);
}

}  // namespace velkin
