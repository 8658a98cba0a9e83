/*
 * Checks a short list of title-and-text cards against limits and sentences supplied by the caller,
 * so each drawer keeps its own wording. The first failure ends the work, and no partial list is
 * returned.
 */
#include "features/drawers/partner_cards.h"

#include "common/text.h"

namespace velkin {

namespace {

constexpr std::size_t kMostCards = 3;

}  // namespace

Result<Json> checkPartnerCards(const std::vector<PartnerCardText>& cards, const PartnerCardRules& rules) {
  if (cards.size() > kMostCards) return Error{std::string(rules.tooMany)};
  Json kept = Json::array();
  for (const PartnerCardText& card : cards) {
    std::string title = trimmed(card.title);
    std::string text = trimmed(card.text);
    // Must precede the title check, or a row left blank on the page would refuse the whole list.
    if (title.empty() && text.empty()) continue;
    if (title.empty()) return Error{std::string(rules.needsTitle)};
    if (runeCount(title) > rules.titleChars) return Error{std::string(rules.titleTooLong)};
    if (runeCount(text) > rules.textChars) return Error{std::string(rules.textTooLong)};
    Json entry{{"title", std::move(title)}};
    if (!text.empty() || rules.emptyTextSent) entry[std::string(rules.textMember)] = std::move(text);
    kept.push_back(std::move(entry));
  }
  return kept;
}

}  // namespace velkin
