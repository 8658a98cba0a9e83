/*
 * Decodes the partner's picks and rebuilds them as one day-service request. The picks are handed
 * to the shared card checks as title and text, with this box's limits and sentences, and the kept
 * list is wrapped with its action.
 */
#include "features/drawers/partner_picks_request.h"

#include "features/drawers/partner_cards.h"

namespace velkin {

namespace {

constexpr PartnerCardRules kPickRules = {
    .textMember = "description",
    .titleChars = 40,
    .textChars = 120,
    .emptyTextSent = true,
    .tooMany = "交换匣最多放入 3 样喜欢的小东西",
    .needsTitle = "每张交换小卡都需要填一个简短名称",
    .titleTooLong = "小卡名称请控制在 40 字以内",
    .textTooLong = "小卡说明请控制在 120 字以内",
};

}  // namespace

void bindFields(RecordFields& fields, TrioPick& pick) {
  fields.add("title", pick.title).add("description", pick.description);
}

void bindFields(RecordFields& fields, PartnerPicksBody& body) { fields.add("partner_picks", body.cards); }

std::optional<std::vector<TrioPick>> decodePartnerPicks(std::string_view body) {
  PartnerPicksBody decoded;
  if (!decodeRecord(body, decoded).ok()) return std::nullopt;
  // Missing and null leave this empty, so they read like a failed decoding, while an empty list
  // comes back as a present, empty vector.
  return std::move(decoded.cards);
}

Result<Json> rebuildPartnerPicksRequest(const std::vector<TrioPick>& picks) {
  std::vector<PartnerCardText> cards;
  for (const TrioPick& pick : picks) cards.push_back({pick.title, pick.description});
  Result<Json> kept = checkPartnerCards(cards, kPickRules);
  if (!kept.ok()) return kept;
  return Json{{"action", "set_partner_picks"}, {"partner_picks", std::move(*kept)}};
}

}  // namespace velkin
