// The stage modes' rules: the hatched world, the channel classes, the book's pages, its page moves
// and which tucked notes show.
#include "common/text.h"
#include "features/stage/co_reading.h"
#include "features/stage/hatch_world.h"
#include "features/stage/workbench_mode.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Keeps the places' order, so comparing the result with a list checks order as well as ids. The
// world is const here and operator[] inserts no missing key, so the keys read must be present in
// what is passed in.
std::vector<std::string> unlockedIDs(const Json& world) {
  std::vector<std::string> ids;
  for (const Json& p : world["places"]) {
    if (p["unlocked"] == true) ids.push_back(p["place_id"]);
  }
  return ids;
}

// Terrain and climate are picked separately: the flat above a harbour stays urban_apartment, while
// its long rainy season gives humid_breezy. The empty sentence and the English one both land on
// residential_town with mild_clear.
TEST(HatchWorld, TerrainClimateAndPlacesFollowTheSentence) {
  const struct {
    const char* sentence;
    const char* terrain;
    const char* climate;
    const char* drying;
    const char* lookout;
  } cases[] = {
      {"能听见高架电车的十楼都市公寓", "urban_apartment", "mild_clear", "balcony", "山坡展望台"},
      {"常下雨的海边小镇", "coastal_town", "humid_breezy", "courtyard", "退潮灯塔礁石滩"},
      {"公寓楼下就是港口，梅雨季很长", "urban_apartment", "humid_breezy", "balcony", "山坡展望台"},
      {"半山腰有温泉的雾镇", "mountain_town", "misty_cool", "courtyard", "山坡展望台"},
      {"稻田边的小村子，冬天会下雪", "rural_farming", "misty_cool", "courtyard", "山坡展望台"},
      {"潮气很重的老街", "coastal_town", "humid_breezy", "courtyard", "退潮灯塔礁石滩"},
      {"", "residential_town", "mild_clear", "courtyard", "山坡展望台"},
      {"  a quiet street  ", "residential_town", "mild_clear", "courtyard", "山坡展望台"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    const Json world = hatchFirstWorld({c.sentence, {}, false});
    EXPECT_EQ(world["terrain_base"], c.terrain);
    EXPECT_EQ(world["climate_bias"], c.climate);
    EXPECT_EQ(world["outdoor_drying_zone"], c.drying);
    // Place 1 is the drying zone itself, so its id must repeat outdoor_drying_zone.
    EXPECT_EQ(world["places"][1]["place_id"], c.drying);
    // The std::string makes == compare characters; two const char pointers would compare
    // addresses.
    EXPECT_EQ(world["places"][1]["name_cn"], std::string(c.drying) == "balcony" ? "封窗向阳小阳台" : "门外小院");
    EXPECT_EQ(world["places"][6]["name_cn"], c.lookout);
    EXPECT_EQ(world["places"][4]["name_cn"], std::string(c.terrain) == "coastal_town" ? "海堤散步道" : "河堤散步道");
    EXPECT_EQ(world["llm_calls"], 0);
  }
}

TEST(HatchWorld, StarterObjectsAndTheOuterRings) {
  const struct {
    const char* name;
    std::vector<std::string> given;
    std::vector<std::string> want;
  } objects[] = {
      {"none", {}, {"暖黄旧台灯", "空白速写本"}},
      {"only blanks", {"", " \t"}, {"暖黄旧台灯", "空白速写本"}},
      {"blank first, then three", {"", " 旧收音机 ", "猫抓板", "风铃"}, {"旧收音机", "猫抓板"}},
      {"one", {"铜茶壶"}, {"铜茶壶"}},
  };
  // Names are trimmed, blanks dropped, and the first two left are kept: of "", " 旧收音机 ", "猫抓板" and
  // "风铃" the radio and the cat board remain. The default pair appears only when nothing is left; a
  // single object is not topped up to two.
  for (const auto& c : objects) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hatchStarterObjects(c.given), c.want);
  }

  const Json fresh = hatchFirstWorld({"海边", {}, false});
  EXPECT_EQ(unlockedIDs(fresh), (std::vector<std::string>{"home", "courtyard", "convenience_store", "old_bookstore"}));
  EXPECT_EQ(fresh["unlocked_count"], 4);
  EXPECT_EQ(fresh["places"][4]["edge_hint_cn"], "往西延伸的石板路（还没去逛过）");
  EXPECT_EQ(fresh["places"][6]["ring_tier"], 3);
  // With the last flag true, seven places are unlocked instead of four, and the hints for
  // unvisited edges must be empty.
  const Json legacy = hatchFirstWorld({"海边", {}, true});
  EXPECT_EQ(legacy["unlocked_count"], 7);
  for (const Json& p : legacy["places"]) EXPECT_EQ(p["edge_hint_cn"], "") << p["place_id"];
}

TEST(WorkbenchRules, ChannelClassesAndForbiddenSummaries) {
  const struct {
    const char* channel;
    const char* want;
  } channels[] = {
      {"WeChat-Group", "REMOTE_PHONE_MESSAGE"}, {"  weixin ", "REMOTE_PHONE_MESSAGE"},
      {"QQBot", "REMOTE_PHONE_MESSAGE"},        {"telegram-dm", "REMOTE_PHONE_MESSAGE"},
      {"REMOTE", "REMOTE_PHONE_MESSAGE"},       {"desk", "IN_ROOM_TOGETHER"},
      {"", "IN_ROOM_TOGETHER"},                 {"微信", "IN_ROOM_TOGETHER"},
      {"we chat", "IN_ROOM_TOGETHER"},
  };
  // Case and outer blanks are ignored, and a suffix such as "-Group" or "-dm" still matches.
  // Whatever is not recognised counts as being in the room, including the empty channel, "微信" and
  // "we chat" with its inner space.
  for (const auto& c : channels) EXPECT_EQ(classifyDesktopChannel(c.channel), c.want) << c.channel;

  const struct {
    const char* summary;
    bool forbidden;
  } summaries[] = {
      {"一起修好了两个测试", false}, {"C:\\tmp", true}, {"看了 src/app", true},
      {"secret", true},              {"SeCrEt token", true}, {"", false},
  };
  // "secret" is caught in either case and inside a longer text, as are the two path-like texts. An
  // empty summary is allowed.
  for (const auto& c : summaries) EXPECT_EQ(isForbiddenWorkbenchSummary(c.summary), c.forbidden) << c.summary;
}

TEST(CoReadingBook, PaginationByCodePoints) {
  // "书" takes three bytes in UTF-8, so this text has 2,500 characters in 7,500 bytes and a split
  // by bytes would give other page counts. It is also why substr(0, 3000) below is exactly 1,000
  // characters.
  const std::string han2500 = [] {
    std::string s;
    for (int i = 0; i < 2500; ++i) s += "书";
    return s;
  }();
  const struct {
    const char* name;
    std::string text;
    int perPage;
    std::vector<std::size_t> runes;
  } cases[] = {
      {"2,500 characters", "  " + han2500 + "\n", 1000, {1000, 1000, 500}},
      {"per page <= 0 means 1,000", han2500, 0, {1000, 1000, 500}},
      {"exactly 1,000", han2500.substr(0, 3000), 1000, {1000}},
      {"empty", "", 1000, {0}},
      {"blank", " \n\t", 1000, {0}},
      {"mixed widths", "a书😀b", 2, {2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> pages = paginateCoReadingRunes(c.text, c.perPage);
    std::vector<std::size_t> runes;
    for (const std::string& p : pages) runes.push_back(runeCount(p));
    EXPECT_EQ(runes, c.runes);
    // Joined pages must give back the trimmed text, so no character is lost, doubled or cut in
    // half. In "a书😀b" the characters take 1, 3, 4 and 1 bytes, and the pages are "a书" and "😀b".
    // Blank text still gives one page, an empty one.
    EXPECT_EQ(joinText(pages, ""), trimSpace(c.text));
  }
}

TEST(CoReadingBook, TheBuiltInBookAndItsPageMoves) {
  const CoReadingState book = builtInCoReadingBook();
  ASSERT_EQ(book.pages.size(), 3u);
  EXPECT_EQ(runeCount(book.pages[0]), 76u);
  EXPECT_EQ(runeCount(book.pages[1]), 66u);
  EXPECT_EQ(runeCount(book.pages[2]), 66u);

  const struct {
    const char* name;
    int from;
    CoReadingRequest request;
    int page;
    int hidden;
  } moves[] = {
      {"next on the last page stays", 3, {.action = "next"}, 3, 0},
      {"prev on the first page stays", 1, {.action = "prev"}, 1, 1},
      {"Next in any case, blanks around", 1, {.action = " NeXt "}, 2, 1},
      {"turn to 99 goes to the last page", 1, {.action = "turn", .page = 99}, 3, 0},
      {"turn to 0 keeps the page", 2, {.action = "turn", .page = 0}, 2, 1},
      {"turn to -4 keeps the page", 2, {.action = "turn", .page = -4}, 2, 1},
      {"a title-only load keeps the page", 2, {.action = "load", .title = "  《潮汐表》 "}, 2, 1},
  };
  for (const auto& c : moves) {
    SCOPED_TRACE(c.name);
    // The action changes the book in place, so each row starts from a new one.
    CoReadingState b = builtInCoReadingBook();
    b.currentPage = c.from;
    ASSERT_TRUE(applyCoReadingAction(b, c.request));
    const Json view = buildZeroSpoilerCoReadingView(b);
    EXPECT_EQ(view["current_page"], c.page);
    EXPECT_EQ(view["hidden_future_notes"], c.hidden);
    // The built-in book has two notes, one visible from page 1 and one from page 3. Visible and
    // hidden must add up to two: on page 2 that is one of each.
    EXPECT_EQ(view["visible_notes"].size(), 2u - static_cast<std::size_t>(c.hidden));
    EXPECT_EQ(view["current_text"], b.pages[static_cast<std::size_t>(c.page - 1)]);
  }
  CoReadingState b = builtInCoReadingBook();
  // False means an unknown action. A move that cannot go further, such as next on the last page,
  // still returns true.
  EXPECT_FALSE(applyCoReadingAction(b, {.action = ""}));
  EXPECT_FALSE(applyCoReadingAction(b, {.action = "skip"}));
}

TEST(CoReadingBook, TuckedNotesStayHiddenUntilTheirPage) {
  CoReadingState b = builtInCoReadingBook();
  b.currentPage = 2;
  // Without a target page the note goes to the page after the current one, here 2 + 1 = 3, and its
  // kind becomes "leaf".
  ASSERT_TRUE(applyCoReadingAction(b, {.action = "tuck_note", .noteCN = " 下一页有灯塔 "}));
  ASSERT_TRUE(applyCoReadingAction(b, {.action = "tuck_note", .targetPage = 10, .kind = " pin ", .noteCN = "远方"}));
  ASSERT_TRUE(applyCoReadingAction(b, {.action = "tuck_note", .noteCN = "  "}));  // blank: nothing added
  ASSERT_EQ(b.notes.size(), 4u);
  EXPECT_EQ(b.notes[2].targetPage, 3);
  EXPECT_EQ(b.notes[2].kind, "leaf");
  EXPECT_EQ(b.notes[2].noteCN, "下一页有灯塔");
  EXPECT_EQ(b.notes[3].kind, "pin");

  // Targets past the book's end are kept: the note for page 10 stays hidden even on page 3, the
  // last. There the two built-in notes and the one tucked for page 3 show, giving 3 visible and 1
  // hidden.
  const struct {
    int page;
    int visible;
    int hidden;
  } visibility[] = {{1, 1, 3}, {2, 1, 3}, {3, 3, 1}};
  for (const auto& c : visibility) {
    SCOPED_TRACE(c.page);
    b.currentPage = c.page;
    const Json view = buildZeroSpoilerCoReadingView(b);
    EXPECT_EQ(view["visible_notes"].size(), static_cast<std::size_t>(c.visible));
    EXPECT_EQ(view["hidden_future_notes"], c.hidden);
    for (const Json& note : view["visible_notes"]) EXPECT_LE(note["target_page"].get<int>(), c.page);
  }

  // Unlike a load with only a title, a load with text replaces the pages and goes back to page 1.
  // 1,500 characters make two pages, of 1,000 and 500.
  ASSERT_TRUE(applyCoReadingAction(b, {.action = "load", .text = std::string(1500, 'x')}));
  EXPECT_EQ(b.pages.size(), 2u);
  EXPECT_EQ(b.currentPage, 1);
  EXPECT_TRUE(b.notes.empty()) << "a new text starts without notes";
}

}  // namespace
}  // namespace velkin
