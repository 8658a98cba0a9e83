/*
 * Does for the pocket lists' suggestions what the shared card checks allow: decodes the list,
 * presents each note as a card's second text, and wraps the kept cards with the action that stores
 * them. Limits and wording come from the rules below.
 */
#include "features/drawers/pocket_suggestions_request.h"

#include "features/drawers/partner_cards.h"

namespace velkin {

namespace {

// With emptyTextSent false, a card with a title and a blank note goes out as its title alone,
// without a note member.
constexpr PartnerCardRules kSuggestionRules = {
    .textMember = "note",
    .titleChars = 60,
    .textChars = 120,
    .emptyTextSent = false,
    .tooMany = "共同想试的小建议最多保留 3 张卡片",
    .needsTitle = "每张想试小建议都需要填写一个简短标题",
    .titleTooLong = "建议标题请控制在 60 字以内",
    .textTooLong = "建议备注请控制在 120 字以内",
};

}  // namespace

void bindFields(RecordFields& fields, SuggestionCard& card) { fields.add("title", card.title).add("note", card.note); }

void bindFields(RecordFields& fields, PocketSuggestionsBody& body) { fields.add("suggestions", body.cards); }

std::optional<std::vector<SuggestionCard>> decodePocketSuggestions(std::string_view body) {
  PocketSuggestionsBody decoded;
  if (!decodeRecord(body, decoded).ok()) return std::nullopt;
  return std::move(decoded.cards);
}

Result<Json> rebuildPocketSuggestionsRequest(const std::vector<SuggestionCard>& cards) {
  std::vector<PartnerCardText> texts;
  // The views point into the caller's cards, so the loop must go by reference; a copy would be
  // gone before the checks read it.
  for (const SuggestionCard& card : cards) texts.push_back({card.title, card.note});
  Result<Json> kept = checkPartnerCards(texts, kSuggestionRules);
  if (!kept.ok()) return kept;
  return Json{{"action", "set_partner_suggestions"}, {"suggestions", std::move(*kept)}};
}

}  // namespace velkin
