// The partner's suggestion cards of the pocket lists ("things to try together") as the
// wardrobe-pocket route takes them: the body's `suggestions` decoded as a list of cards, and the
// request rebuilt for the day service from the checked cards only.
//
// Decoding (by the program's record rules: member names matched without regard to case, the
// last duplicate winning, other members ignored) fails, and the route answers 400 BAD_JSON, when
// `suggestions` is missing, null or not a list, or when an element is neither an object nor null,
// or its title or note is not a string. A null element, and a null title or note, read as empty.
//
// Checks (rebuildPocketSuggestionsRequest, the partner cards' checks of partner_cards.h), in
// order, the first failure giving its sentence (an answer at HTTP 200):
//   more than three elements, empty ones included   "共同想试的小建议最多保留 3 张卡片"
//   then each card in order, title and note trimmed:
//     both empty                                    skipped
//     title empty                                   "每张想试小建议都需要填写一个简短标题"
//     title over 60 characters                      "建议标题请控制在 60 字以内"
//     note over 120 characters                      "建议备注请控制在 120 字以内"
// The request: {action: "set_partner_suggestions", suggestions: [{title, note?}...]} in the order
// given, without the skipped cards, each with its note only when that is not empty (an empty
// list clears the partner's cards). No operation key and no partner stamp.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

struct SuggestionCard {
  std::string title;
  std::string note;
};
void bindFields(RecordFields& fields, SuggestionCard& card);

// The request body as the route decodes it (decodeJSONObjectBody); cards stays empty when
// `suggestions` is missing or null.
struct PocketSuggestionsBody {
  std::optional<std::vector<SuggestionCard>> cards;
};
void bindFields(RecordFields& fields, PocketSuggestionsBody& body);

// The cards of a body's text; nullopt when it fails the decoding above (or is not one object).
std::optional<std::vector<SuggestionCard>> decodePocketSuggestions(std::string_view body);

// The day service's request for the cards, or the sentence of the first check they fail.
Result<Json> rebuildPocketSuggestionsRequest(const std::vector<SuggestionCard>& cards);

}  // namespace velkin
