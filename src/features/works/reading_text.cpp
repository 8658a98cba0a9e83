/*
 * Turns typed text into values the reading routes can compare: a page number in range or nothing,
 * and a title without its outer brackets.
 */
#include "features/works/reading_text.h"

#include "common/decimal.h"
#include "common/text.h"

namespace velkin {

std::optional<std::int64_t> readingPageFromQuery(std::string_view value) {
  const std::optional<std::int64_t> page = parseDecimalInt64(trimSpace(value));
  if (!page || !validReadingPage(*page)) return std::nullopt;
  return page;
}

std::string readingTitleNormalForm(std::string_view title) {
  static constexpr std::pair<std::string_view, std::string_view> kBrackets[] = {
      {"《", "》"}, {"「", "」"}, {"『", "』"}};
  std::string_view text = trimSpace(title);
  // Each pair is tried once, in order, so "「《共读》」" loses only 「」 and ends as "《共读》".
  for (const auto& [open, close] : kBrackets) {
    if (text.size() >= open.size() + close.size() && startsWith(text, open) && endsWith(text, close)) {
      text = trimSpace(text.substr(open.size(), text.size() - open.size() - close.size()));
    }
  }
  return std::string(text);
}

}  // namespace velkin
