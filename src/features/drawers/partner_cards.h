// What the drawers' short lists of partner cards share (the trio exchange box's picks, the pocket
// lists' suggestion cards): up to three cards of a title and a second text, checked in order, and
// the POST that takes such a list.
//
// Checks (checkPartnerCards), the first failure giving its sentence (an answer at HTTP 200):
//   more than three cards, empty ones included      rules.tooMany
//   then each card in order, title and text trimmed:
//     both empty                                    skipped
//     title empty                                   rules.needsTitle
//     title over rules.titleChars characters        rules.titleTooLong
//     text over rules.textChars characters          rules.textTooLong
// The kept cards, in the order given: {title, <rules.textMember>: text}, the text left out when
// empty unless rules.emptyTextSent.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "common/result.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/v07_frame.h"
#include "server/request_helpers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

struct PartnerCardRules {
  std::string_view textMember;
  std::size_t titleChars = 0;
  std::size_t textChars = 0;
  bool emptyTextSent = false;
  std::string_view tooMany;
  std::string_view needsTitle;
  std::string_view titleTooLong;
  std::string_view textTooLong;
};

// One card as the checks read it.
struct PartnerCardText {
  std::string_view title;
  std::string_view text;
};

// The kept cards as a list, or the sentence of the first check they fail.
Result<Json> checkPartnerCards(const std::vector<PartnerCardText>& cards, const PartnerCardRules& rules);

// The POST of a drawer whose body is one list of cards. Body is a record whose `cards` (an
// optional list) its bindFields binds to the list's member; rebuild checks the cards and builds
// the day service's request. In this order:
//   body not one object within the cap, the list missing, null or not a list of cards
//                                  400 {ok: false, error: "BAD_JSON", reason: "BAD_JSON"}
//   day-service port closed        200 {ok: false, reason: the family's offline sentence}
//   a failed check                 200 {ok: false, reason: its sentence}
//   then the request posted to phonePath and answered as the family's Drawer write.
template <class Body, class Card>
void servePartnerCardsPost(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap, const V07Family& family,
                           std::string_view phonePath, Result<Json> (*rebuild)(const std::vector<Card>&)) {
  Body body;
  RecordFields fields;
  bindFields(fields, body);
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, fields) || !body.cards) {
    return writePartnerV07JSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
  }
  if (!v07DrawerServiceUp(desk, w, family)) return;
  const Result<Json> upstream = rebuild(*body.cards);
  if (!upstream.ok()) return writePartnerV07JSON(w, 200, Json{{"ok", false}, {"reason", upstream.error()}});
  postV07DrawerWrite(desk, w, family, std::string(phonePath), *upstream);
}

}  // namespace velkin
