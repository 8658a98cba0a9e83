#include "features/drawers/pocket_suggestions_request.h"

#include "common/text.h"

namespace velkin {

namespace {

constexpr std::size_t kMostCards = 3;
constexpr std::size_t kTitleChars = 60;
constexpr std::size_t kNoteChars = 120;

}  // namespace

void bindFields(RecordFields& fields, SuggestionCard& card) { fields.add("title", card.title).add("note", card.note); }

void bindFields(RecordFields& fields, PocketSuggestionsBody& body) { fields.add("suggestions", body.cards); }

std::optional<std::vector<SuggestionCard>> decodePocketSuggestions(std::string_view body) {
  PocketSuggestionsBody decoded;
  if (!decodeRecord(body, decoded).ok()) return std::nullopt;
  return std::move(decoded.cards);
}

Result<Json> rebuildPocketSuggestionsRequest(const std::vector<SuggestionCard>& cards) {
  if (cards.size() > kMostCards) return Error{"共同想试的小建议最多保留 3 张卡片"};
  Json kept = Json::array();
  for (const SuggestionCard& card : cards) {
    std::string title = trimmed(card.title);
    std::string note = trimmed(card.note);
    if (title.empty() && note.empty()) continue;
    if (title.empty()) return Error{"每张想试小建议都需要填写一个简短标题"};
    if (runeCount(title) > kTitleChars) return Error{"建议标题请控制在 60 字以内"};
    if (runeCount(note) > kNoteChars) return Error{"建议备注请控制在 120 字以内"};
    Json entry{{"title", std::move(title)}};
    if (!note.empty()) entry["note"] = std::move(note);
    kept.push_back(std::move(entry));
  }
  return Json{{"action", "set_partner_suggestions"}, {"suggestions", std::move(kept)}};
}

}  // namespace velkin
