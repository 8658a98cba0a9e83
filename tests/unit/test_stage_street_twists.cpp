// The diner's chalkboard, the street scene, the board's guard and the weather labels over small
// documents: where each text is found first, cut and refused.
#include "features/stage/street_twists.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace velkin {
namespace {

// Counts characters and not bytes. In UTF-8 the default one takes three bytes, so runes(32) is 96
// bytes long, and a limit measured in bytes would fail the tests.
std::string runes(std::size_t n, const char* rune = "字") {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += rune;
  return text;
}

// The three documents as JSON texts; nullptr: absent.
struct ThreeDocs {
  // The pointers do not own their text, so a string built at run time must outlive the case that
  // points to it, as longShop and longSpecial do below.
  const char* world = nullptr;
  const char* neighborhood = nullptr;
  const char* home = nullptr;
};

// Malformed text throws here and fails the test, so a typing error in a case cannot pass for an
// absent document.
std::optional<Json> parsed(const char* text) {
  if (text == nullptr) return std::nullopt;
  return Json::parse(text);
}

// The parsed documents live in this function's locals while derive runs on pointers to them. They
// are gone on return, so the result must own its data. Derivers take world, neighborhood and home
// in this order, with a null pointer for an absent one.
template <class Derive>
auto deriveFrom(const ThreeDocs& docs, Derive derive) {
  const std::optional<Json> world = parsed(docs.world);
  const std::optional<Json> neighborhood = parsed(docs.neighborhood);
  const std::optional<Json> home = parsed(docs.home);
  return derive(world ? &*world : nullptr, neighborhood ? &*neighborhood : nullptr, home ? &*home : nullptr);
}

// The board lists its text, its price and its milk note. A price of 0 means that none is reported.
struct BoardCase {
  const char* name;
  ThreeDocs docs;
  DinerChalkboard board;
};

TEST(StageStreetTwists, TheChalkboardTakesTheFirstSpecialItsSourcesOffer) {
  const char* pending = "街角餐馆今日黑板待更新";
  const char* milkDefault = "以街角店铺实际供应为准";
  // Shop and dish have 12 characters each. Together they make the 24 at which the shop's name is
  // left out and only the dish and price are shown.
  const std::string longShop = R"({"shops": [{"name_cn": ")" + runes(12, "店") + R"(", "menu": [{"name_cn": ")" +
                               runes(12, "菜") + R"(", "price": 780}]}]})";
  // 40 characters come out as the first 32 and not as the pending line. As the guard refuses 33,
  // the cut must happen before the guard.
  const std::string longSpecial = R"({"diner": {"chalkboard_text": ")" + runes(40) + R"("}})";
  // Text, price and milk note are found separately, so one board can draw on several documents:
  // the neighbourhood's title appears with the world's price and note. A price goes into the text
  // for dishes and list entries but not for a written chalkboard. If the guard refuses the text, a
  // known price gives "今日供应 680" and no price gives the pending line. A price without a special is
  // reported as 0, while its milk note stays. 520.9 is cut to 520, and "680" as a string is no
  // price.
  const BoardCase cases[] = {
      {"no documents", {}, {pending, 0, milkDefault}},
      {"a neighbourhood chalkboard stands as written",
       {.neighborhood = R"({"diner_chalkboard": {"chalkboard_text": "今日特价：海盐面包", "price": 680}})"},
       {"今日特价：海盐面包", 680, milkDefault}},
      {"another price on the board gives the locked one",
       {.neighborhood = R"({"diner_chalkboard": {"chalkboard_text": "今日特价500", "price": 680}})"},
       {"今日供应 680", 680, milkDefault}},
      {"a shop and its first dish, with the price",
       {.world = R"({"shops": [{"name_cn": "海堤食堂", "menu": [{"name_cn": "鲷鱼茶泡", "price": 780}]}]})"},
       {"海堤食堂：鲷鱼茶泡 780", 780, milkDefault}},
      {"a shop and dish of 24 characters together: the dish alone", {.world = longShop.c_str()},
       {runes(12, "菜") + " 780", 780, milkDefault}},
      {"a dish that already names its price gets no second one",
       {.world = R"({"shops": [{"name_cn": "海堤食堂", "menu": [{"name_cn": "鲷鱼茶泡780円", "price": 780}]}]})"},
       {"海堤食堂：鲷鱼茶泡780円", 780, milkDefault}},
      {"a refused word shows the fallback with the price",
       {.world = R"({"shops": [{"name_cn": "海堤食堂", "menu": [{"name_cn": "免费续杯", "price": 780}]}]})"},
       {"今日供应 780", 780, milkDefault}},
      {"a refused word without a price shows the pending line",
       {.neighborhood = R"({"chalkboard": {"special_cn": "好的，马上来"}})"},
       {pending, 0, milkDefault}},
      {"a special of 40 characters is cut to 32", {.home = longSpecial.c_str()}, {runes(32), 0, milkDefault}},
      {"a price without a special is not reported",
       {.neighborhood = R"({"diner_chalkboard": {"price": 680, "milk_packaging": "玻璃瓶"}})"},
       {pending, 0, "玻璃瓶"}},
      {"the second resident stands in for the board",
       {.neighborhood = R"({"second_resident": {"name_cn": "阿栗", "role_cn": "咖啡屋店主", "status_cn": "在烤司康"}})"},
       {"咖啡屋店主阿栗：在烤司康", 0, "咖啡屋店主当日供应以柜台为准"}},
      {"a resident without a status gives only the milk note",
       {.neighborhood = R"({"second_resident": {"name": "阿栗", "role": "店主"}})"},
       {pending, 0, "店主当日供应以柜台为准"}},
      {"the neighbourhood's board comes before the world's, the world's price fills in",
       {.world = R"({"diner_chalkboard": {"chalkboard_text": "世界的黑板", "locked_price": 300, "note_cn": "纸袋"}})",
        .neighborhood = R"({"diner_chalkboard": {"title_cn": "街坊的黑板"}})"},
       {"街坊的黑板", 300, "纸袋"}},
      {"lists before shops, a menu-less entry is a special, its milk note kept",
       {.neighborhood = R"({"daily_specials": ["不是对象", {"today_special_cn": "蛤蜊汤", "price_jpy": 520.9,
                              "drink_note_cn": "自带杯"}],
                            "shops": [{"name_cn": "别家", "menu": [{"name_cn": "煎饺", "price": 400}]}]})"},
       {"蛤蜊汤 520", 520, "自带杯"}},
      {"a menu whose items have no text falls back to the entry; the milk comes from the shop",
       {.world = R"({"stores": [{"name": "海堤食堂", "items": [{"price": 10}], "packaging_cn": "油纸包"},
                                {"name": "第二家", "menu": [{"name": "煎饺", "price": 400}]}]})"},
       {"海堤食堂", 0, "油纸包"}},
      {"a dish's own milk note comes before its shop's",
       {.world = R"({"shops": [{"name_cn": "食堂", "note_cn": "店里的话",
                               "menu": [{"name_cn": "饭团", "packaging_cn": "竹叶包"}]}]})"},
       {"食堂：饭团", 0, "竹叶包"}},
      {"wrongly typed members are passed over",
       {.world = R"({"diner_chalkboard": "黑板", "shops": {"name_cn": "不是列表"}})",
        .neighborhood = R"({"chalkboard": {"chalkboard_text": 42, "name": "  茶泡饭  ", "price": "680"}})"},
       {"茶泡饭", 0, milkDefault}},
      {"a price beyond the 64-bit range saturates",
       {.neighborhood = R"({"diner_chalkboard": {"chalkboard_text": "豪华定食", "price": 1e30}})"},
       {"豪华定食", std::numeric_limits<std::int64_t>::max(), milkDefault}},
  };
  // The case's name is printed with a mismatch, because the loop reports each failure from the
  // same line.
  for (const BoardCase& c : cases) EXPECT_EQ(deriveFrom(c.docs, deriveLiveDinerChalkboard), c.board) << c.name;
}

struct SceneCase {
  const char* name;
  ThreeDocs docs;
  const char* scene;
};

TEST(StageStreetTwists, TheStreetSceneJoinsTimePlaceWeatherAndScene) {
  // Parts are joined by " · " in the order time, place, weather, scene, and an absent part leaves
  // no separator behind. With no part at all a full sentence stands in. Blank text counts as
  // absent, so a place label of two spaces lets the neighbourhood's town name through. Where world
  // and another document offer the same part, the world's wins. A blank first sound event leads on
  // to the window's view, even though the second event has a summary.
  const SceneCase cases[] = {
      {"no documents", {}, "已连接生活后台，当前暂未读取到实时街景。"},
      {"all four parts",
       {.world = R"({"period_cn": "傍晚", "place_label": "雾町", "weather": "rain"})",
        .neighborhood = R"({"street_scene_cn": "渡轮靠岸"})"},
       "傍晚 · 雾町 · 天气落雨 · 渡轮靠岸"},
      {"the location's label wins over the town's name",
       {.world = R"({"place_label": "雾町", "current_place": {"label_cn": "海堤步道"}})"}, "海堤步道"},
      {"the neighbourhood names the town when the world does not",
       {.world = R"({"location": {"label_cn": "  "}})", .neighborhood = R"({"town_name": "雾町"})"}, "雾町"},
      {"an unlisted weather word stays as it is", {.neighborhood = R"({"weather": " thunder "})"}, "天气thunder"},
      {"a listed word in capitals is labelled", {.home = R"({"weather": "PARTLY_CLOUDY"})"}, "天气多云"},
      {"the world's weather before the neighbourhood's",
       {.world = R"({"climate": {"weather_cn": "晴"}})", .neighborhood = R"({"weather": "rain"})"}, "天气晴"},
      {"the time from the world's clock object before the home's",
       {.world = R"({"time": {"hhmm": "07:40"}})", .home = R"({"clock_hhmm": "08:00"})"}, "07:40"},
      {"the home's clock when the world has none", {.home = R"({"clock_hhmm": "08:00"})"}, "08:00"},
      {"the world's environment object gives the scene",
       {.world = R"({"environment": {"summary_cn": "海风带着盐味"}})"}, "海风带着盐味"},
      {"the second resident before the shelf note",
       {.neighborhood = R"({"second_resident": {"name_cn": "阿栗", "public_status_cn": "在擦杯子"},
                            "concern_tinted_shelf": {"shelf_note_cn": "书架上多了伞"}})"},
       "阿栗：在擦杯子"},
      {"the shelf note when the resident has no status",
       {.neighborhood = R"({"second_resident": {"name_cn": "阿栗"}, "concern_tinted_shelf": {"summary_cn": "书架上多了伞"}})"},
       "书架上多了伞"},
      {"only the home's first sound event is looked at",
       {.home = R"({"soundscape": {"events": [{"text": "  "}, {"summary": "第二个声音"}]},
                    "window": {"window": {"view": {"value": "一角海"}}}})"},
       "一角海"},
      {"the first sound event's summary", {.home = R"({"soundscape": {"events": [{"summary": "渡轮的汽笛"}]}})"},
       "渡轮的汽笛"},
      {"the outer window object holds the view when there is no inner one",
       {.home = R"({"window": {"view": {"value": "坡道"}}})"}, "坡道"},
  };
  for (const SceneCase& c : cases) EXPECT_EQ(deriveFrom(c.docs, deriveLiveStreetSceneCN), c.scene) << c.name;
}

// The price is the one locked for the board. A price of 0 means none, and the digits in the text
// are then not checked.
struct GuardCase {
  std::string text;
  std::int64_t price;
  std::optional<std::string> shown;  // none: the fallback
};

TEST(StageStreetTwists, TheGuardKeepsRefusedWordsAndOtherPricesOffTheBoard) {
  // Each run of ASCII digits must equal the price as a number. "2 个 680" fails because of the 2,
  // "0680" passes as 680, and twenty nines exceed 64 bits and fail. Full-width digits are not read
  // as numbers, so only the 500 counts in that row. The length limit is 32 characters, and text
  // that trims to nothing is refused. The refused words stand in rows with price 0, so the words
  // alone cause the refusal.
  const GuardCase cases[] = {
      {"  蛤蜊汤 680  ", 680, "蛤蜊汤 680"},
      {"两份 2 个 680", 680, std::nullopt},
      {"蛤蜊汤 0680", 680, "蛤蜊汤 0680"},
      {"蛤蜊汤 99999999999999999999", 680, std::nullopt},
      {"蛤蜊汤 ６８０ 和 500", 500, "蛤蜊汤 ６８０ 和 500"},
      {"买二送一 2", 0, "买二送一 2"},
      {runes(32), 0, runes(32)},
      {runes(33), 0, std::nullopt},
      {"   ", 0, std::nullopt},
      {"免费加饭", 0, std::nullopt},
      {"白送小菜", 0, std::nullopt},
      {"今日免单", 0, std::nullopt},
      {"龙虾面", 0, std::nullopt},
      {"为您推荐", 0, std::nullopt},
      {"好的", 0, std::nullopt},
  };
  for (const GuardCase& c : cases) {
    // The marker "FALLBACK" occurs in none of the texts, so a refusal cannot be mistaken for a
    // text that was kept.
    EXPECT_EQ(guardChalkboardInk(c.text, c.price, "FALLBACK"), c.shown.value_or("FALLBACK")) << c.text;
  }
}

TEST(StageStreetTwists, WeatherWordsAndTheirLabels) {
  // Listed words match in any case and with padding. A word that is not listed is only trimmed and
  // keeps its capitals, as " Thunder " does; a label that is already Chinese passes through, and
  // blank gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"fog", "薄雾"},      {"Mist", "薄雾"},     {"foggy", "薄雾"},    {"rain", "落雨"},      {"RAINY", "落雨"},
      {"snow", "小雪"},     {"snowy", "小雪"},    {"sunny", "晴朗"},    {" clear ", "晴朗"},   {"windy", "微风"},
      {"breezy", "微风"},   {"cloudy", "多云"},   {"Partly_Cloudy", "多云"}, {"drizzle", "微雨"}, {"light_rain", "微雨"},
      {"overcast", "阴天"}, {" Thunder ", "Thunder"}, {"小雨", "小雨"}, {"  ", ""},
  };
  for (const auto& [word, label] : cases) EXPECT_EQ(twistWeatherLabelCN(word), label) << word;
}

}  // namespace
}  // namespace velkin
