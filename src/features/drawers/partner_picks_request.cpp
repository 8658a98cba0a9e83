#include "features/drawers/partner_picks_request.h"

#include "common/text.h"

namespace velkin {

namespace {

constexpr std::size_t kMostPicks = 3;
constexpr std::size_t kTitleChars = 40;
constexpr std::size_t kDescriptionChars = 120;

}  // namespace

void bindFields(RecordFields& fields, TrioPick& pick) {
  fields.add("title", pick.title).add("description", pick.description);
}

void bindFields(RecordFields& fields, PartnerPicksBody& body) { fields.add("partner_picks", body.picks); }

std::optional<std::vector<TrioPick>> decodePartnerPicks(std::string_view body) {
  PartnerPicksBody decoded;
  if (!decodeRecord(body, decoded).ok()) return std::nullopt;
  return std::move(decoded.picks);
}

Result<Json> rebuildPartnerPicksRequest(const std::vector<TrioPick>& picks) {
  if (picks.size() > kMostPicks) return Error{"交换匣最多放入 3 样喜欢的小东西"};
  Json kept = Json::array();
  for (const TrioPick& pick : picks) {
    std::string title = trimmed(pick.title);
    std::string description = trimmed(pick.description);
    if (title.empty() && description.empty()) continue;
    if (title.empty()) return Error{"每张交换小卡都需要填一个简短名称"};
    if (runeCount(title) > kTitleChars) return Error{"小卡名称请控制在 40 字以内"};
    if (runeCount(description) > kDescriptionChars) return Error{"小卡说明请控制在 120 字以内"};
    kept.push_back(Json{{"title", std::move(title)}, {"description", std::move(description)}});
  }
  return Json{{"action", "set_partner_picks"}, {"partner_picks", std::move(kept)}};
}

}  // namespace velkin
