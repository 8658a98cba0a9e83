// The partner's picks for the trio exchange box: decoded from a request body, then checked and
// rebuilt for the day service (or refused with their sentence).
#include "features/drawers/partner_picks_request.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(PartnerPicks, DecodedFromTheBody) {
  // An empty optional in the last column means that the body is refused, while an empty vector
  // means that it decoded to no picks. The two must stay apart, because an empty list is a valid
  // request. A null element reads as an empty pick, but a number or list in its place refuses the
  // whole body.
  const struct {
    const char* name;
    const char* body;
    std::optional<std::vector<std::pair<std::string, std::string>>> picks;
  } cases[] = {
      {"an empty list", R"({"partner_picks":[]})", std::vector<std::pair<std::string, std::string>>{}},
      {"null elements and members read as empty", R"({"partner_picks":[null,{"title":null,"description":"d"}]})",
       std::vector<std::pair<std::string, std::string>>{{"", ""}, {"", "d"}}},
      {"names in any case, the last duplicate wins, others ignored",
       R"({"PARTNER_PICKS":[{"TITLE":"a","title":"b","note":1}],"x":2})",
       std::vector<std::pair<std::string, std::string>>{{"b", ""}}},
      {"missing", R"({"picks":[]})", std::nullopt},
      {"null", R"({"partner_picks":null})", std::nullopt},
      {"an object", R"({"partner_picks":{}})", std::nullopt},
      {"a text", R"({"partner_picks":"[]"})", std::nullopt},
      {"an element that is a number", R"({"partner_picks":[{},2]})", std::nullopt},
      {"an element that is a list", R"({"partner_picks":[[]]})", std::nullopt},
      {"a title that is a number", R"({"partner_picks":[{"title":1}]})", std::nullopt},
      {"a description that is true", R"({"partner_picks":[{"title":"a","description":true}]})", std::nullopt},
      {"trailing data", R"({"partner_picks":[]} x)", std::nullopt},
      {"not an object", R"([])", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = decodePartnerPicks(c.body);
    // ASSERT leaves the test at once, which protects the dereference of c.picks below when just
    // one side has a value.
    ASSERT_EQ(got.has_value(), c.picks.has_value()) << c.name;
    if (!got) continue;
    std::vector<std::pair<std::string, std::string>> texts;
    // The picks are turned into pairs so that they can be compared and printed without operators
    // on TrioPick.
    for (const TrioPick& pick : *got) texts.emplace_back(pick.title, pick.description);
    EXPECT_EQ(texts, *c.picks) << c.name;
  }
}

std::string repeat(const char* piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(PartnerPicks, CheckedAndRebuilt) {
  // These texts lie exactly on the limits, and the refused rows append one more character to reach
  // 41 and 121.
  const std::string title40 = repeat("海", 40), description120 = repeat("风", 120);
  // Empty picks are dropped from the request but still count towards the maximum: four rows with
  // two filled are refused, not sent as two. Picks are checked in order, so a long description in
  // the first wins over a missing title in the second.
  const struct {
    const char* name;
    std::vector<TrioPick> picks;
    Json sent;  // null: refused with `sentence`
    const char* sentence = "";
  } cases[] = {
      {"none empties the side", {}, Json::array()},
      {"trimmed, empty description sent as empty", {{" 贝壳 ", "\t"}}, {{{"title", "贝壳"}, {"description", ""}}}},
      {"only the second row filled", {{"", ""}, {"b", "二"}}, {{{"title", "b"}, {"description", "二"}}}},
      {"40 and 120 characters", {{title40, description120}}, {{{"title", title40}, {"description", description120}}}},
      {"four with two empty", {{"a", ""}, {"", ""}, {"b", ""}, {"", ""}}, nullptr, "交换匣最多放入 3 样喜欢的小东西"},
      {"a description without a title", {{" ", "只有说明"}}, nullptr, "每张交换小卡都需要填一个简短名称"},
      {"41 characters of title", {{title40 + "海", ""}}, nullptr, "小卡名称请控制在 40 字以内"},
      {"121 characters of description", {{"a", description120 + "风"}}, nullptr, "小卡说明请控制在 120 字以内"},
      {"the first failing pick decides", {{"a", description120 + "风"}, {"", "x"}}, nullptr, "小卡说明请控制在 120 字以内"},
  };
  for (const auto& c : cases) {
    const Result<Json> got = rebuildPartnerPicksRequest(c.picks);
    // Json::array() is not null, so the row that empties the side takes the success path below.
    if (c.sent.is_null()) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), c.sentence) << c.name;
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
    EXPECT_EQ(*got, (Json{{"action", "set_partner_picks"}, {"partner_picks", c.sent}})) << c.name;
  }
}

}  // namespace
}  // namespace velkin
