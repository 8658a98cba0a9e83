// The partner's side of the trio exchange box as the workbench-curio route takes it: the body's
// `partner_picks` decoded as a list of picks, and the request rebuilt for the day service from
// the checked picks only.
//
// Decoding (decodePartnerPicks, by the program's record rules: member names matched without
// regard to case, the last duplicate winning, other members ignored) fails, and the route answers
// 400 BAD_JSON, when `partner_picks` is missing, null or not a list, or when an element is neither
// an object nor null, or its title or description is not a string. A null element, and a null
// title or description, read as empty.
//
// Checks (rebuildPartnerPicksRequest, the partner cards' checks of partner_cards.h), in order,
// the first failure giving its sentence (an answer at HTTP 200):
//   more than three elements, empty ones included   "交换匣最多放入 3 样喜欢的小东西"
//   then each pick in order, title and description trimmed:
//     both empty                                    skipped
//     title empty                                   "每张交换小卡都需要填一个简短名称"
//     title over 40 characters                      "小卡名称请控制在 40 字以内"
//     description over 120 characters               "小卡说明请控制在 120 字以内"
// The request: {action: "set_partner_picks", partner_picks: [{title, description}...]} in the
// order given, without the skipped picks (an empty list empties the partner's side). No
// operation key and no partner stamp.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

struct TrioPick {
  std::string title;
  std::string description;
};
void bindFields(RecordFields& fields, TrioPick& pick);

// The request body as the route decodes it (decodeJSONObjectBody); cards stays empty when
// `partner_picks` is missing or null.
struct PartnerPicksBody {
  std::optional<std::vector<TrioPick>> cards;
};
void bindFields(RecordFields& fields, PartnerPicksBody& body);

// The picks of a body's text; nullopt when it fails the decoding above (or is not one object).
std::optional<std::vector<TrioPick>> decodePartnerPicks(std::string_view body);

// The day service's request for the picks, or the sentence of the first check they fail.
Result<Json> rebuildPartnerPicksRequest(const std::vector<TrioPick>& picks);

}  // namespace velkin
