// The room display shaped from what its route read: the shelf, the desk, the wall and the four
// extra sections, as tables of the documents the day service may send.
#include "features/outreach/room_display.h"
#include "features/outreach/room_extras.h"
#include "features/outreach/room_shelf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkin {
namespace {

// Wraps the data in the envelope of a good answer: ok is true, the document sits under "data", the
// status is 200 and there is no error. Tests that need a bare document or another status build the
// PhoneReply by hand.
PhoneReply answered(Json data) { return PhoneReply{Json{{"ok", true}, {"data", std::move(data)}}, 200, std::nullopt}; }
// No document, status 0 and an error text, which differs from an answer that arrived with a bad
// status such as 500.
PhoneReply transportFailure() { return PhoneReply{std::nullopt, 0, std::string("refused")}; }

// The baseline for the display tests: every read listed here has failed, so a test sets only the
// reads it cares about and whatever appears in the reply must come from those.
RoomDisplayReads allFailed() {
  RoomDisplayReads reads;
  for (PhoneReply* read : {&reads.inventory, &reads.world, &reads.material, &reads.deskPresence, &reads.album,
                           &reads.decisions, &reads.todayStory, &reads.workbench, &reads.crossmodal,
                           &reads.keepsakes}) {
    *read = transportFailure();
  }
  return reads;
}

// Flattens each item to "name@source", so that one comparison checks the labels, the order and
// which list an item was credited to. An item without a string name or source makes get throw,
// which fails the test.
std::vector<std::string> shelfNames(const Json& shelf) {
  std::vector<std::string> names;
  for (const Json& item : shelf) names.push_back(item["name"].get<std::string>() + "@" + item["source"].get<std::string>());
  return names;
}

Json worldHere(Json here) { return Json{{"objects", {{"here", std::move(here)}}}}; }

// The first object is a fixture by its category, written with a capital letter. The second has a
// raw-looking name and a readable title, so a room object that carries only the id tide_clock has
// to be shown as 潮汐钟.
const Json kPackage = {{"objects",
                        {{{"object_id", "stone_hearth"}, {"category", "Fixture"}, {"name", "石砌壁炉"}},
                         {{"id", "tide_clock"}, {"kind", "decor"}, {"name", "tide_clock_v2"}, {"title", "潮汐钟"}}}}};

struct ShelfCase {
  const char* name;
  Json inventory;  // the inventory's items
  Json here;       // the world's objects here
  bool bundleInTime;
  std::vector<std::string> expected;
};

// Each row feeds an inventory list and a room list through one shelf build. In the shop slot row
// three items share the catalog id shop_slot:3, so keying on it would leave one item. Keyed by
// name, the two 贝壳风铃 merge and 软糖 stays, which gives two.
TEST(RoomShelf, EdgeCases) {
  const std::vector<ShelfCase> cases = {
      {"a lamp stored under a desk id is furniture",
       Json::array({{{"object_id", "home_desk_lamp"}, {"name", "台灯"}}}), Json::array(), true, {}},
      {"a shop slot is no key, the name is",
       Json::array({{{"item_instance_id", "inst-1"}, {"catalog_item_id", "shop_slot:3"}, {"name", "贝壳风铃"}},
                    {{"item_instance_id", "inst-2"}, {"catalog_item_id", "shop_slot:3"}, {"name", "贝壳风铃"}},
                    {{"item_instance_id", "inst-3"}, {"catalog_item_id", "shop_slot:3"}, {"name", "软糖"}}}),
       Json::array(), true, {"贝壳风铃@inventory", "软糖@inventory"}},
      {"raw ids: known labels, unknown dropped, plain names kept",
       Json::array({{{"object_id", "warm_tea_cup"}}, {{"object_id", "item_42"}}, {{"name", "Notebook"}},
                    {{"name", "  旧相机 "}}, {{"name", "WARM_TEA_CUP"}, {"object_id", "cup-2"}}}),
       Json::array(), true, {"热茶杯@inventory", "Notebook@inventory", "旧相机@inventory"}},
      {"one object in both lists is listed once, as inventory",
       Json::array({{{"object_id", "seashell_jar"}}}), Json::array({{{"object_id", "seashell_jar"}}}), true,
       {"海玻璃收纳瓶@inventory"}},
      {"fixed objects stay off the shelf",
       Json::array(), Json::array({{{"object_id", "window_seat"}, {"name", "窗边座"}, {"fixed", true}},
                                   {{"object_id", "bed_frame"}, {"name", "床"}}}), true, {}},
      {"a package fixture is left out when the bundle came",
       Json::array(), Json::array({{{"object_id", "Stone_Hearth"}}, {{"object_id", "tide_clock"}}}), true,
       {"潮汐钟@room"}},
      {"a package fixture shows when the bundle was late",
       Json::array(), Json::array({{{"object_id", "stone_hearth"}, {"name", "壁炉"}}, {{"object_id", "tide_clock"}}}),
       false, {"壁炉@room"}},
      {"entries of the wrong type are skipped",
       Json::array({"warm_tea_cup", 7, nullptr, {{"name", 12}, {"object_id", "rice_ball_home"}}}), Json::array(), true,
       {"饭团@inventory"}},
  };
  for (const ShelfCase& c : cases) {
    // A null package stands for a bundle that came too late. Fixtures known only from the package
    // can then no longer be recognised, so stone_hearth appears on the shelf.
    ShelfContext context = shelfContextFor(c.bundleInTime ? &kPackage : nullptr);
    const Json shelf = buildShelfItems(context, answered(Json{{"items", c.inventory}}), answered(worldHere(c.here)));
    EXPECT_EQ(shelfNames(shelf), c.expected) << c.name;
  }
}

TEST(RoomShelf, ItemFieldsAndRawIDs) {
  ShelfContext context = shelfContextFor(nullptr);
  // The instance id is trimmed and becomes the item's id, and remaining_uses becomes qty. The
  // world's reply has "objects" at the top instead of under "data", so its cushion must not be
  // listed.
  const Json shelf = buildShelfItems(
      context, answered(Json{{"items", {{{"item_instance_id", " inst-9 "}, {"catalog_item_id", "shop_slot:3"}, {"name", "风铃"}, {"remaining_uses", 2}}}}}),
      PhoneReply{Json{{"objects", {{"here", {{{"object_id", "cushion_soft"}}}}}}}, 200, std::nullopt});
  ASSERT_EQ(shelf.size(), 1u) << "the world's document without data gives nothing";
  EXPECT_EQ(shelf[0], (Json{{"id", "inst-9"}, {"name", "风铃"}, {"source", "inventory"}, {"qty", 2}}));

  // Blank text counts as raw, so it can't serve as a label. Digits alone do not, and neither does
  // tea_杯, although it has the underscore of an id.
  for (auto [text, raw] : std::vector<std::pair<std::string, bool>>{
           {"", true}, {"  ", true}, {"item_42", true}, {"a-b", true}, {"Notebook", false}, {"1234", false},
           {"tea_杯", false}, {"x1", true}}) {
    EXPECT_EQ(looksLikeRawID(text), raw) << text;
  }
}

TEST(RoomDesk, ReadingProjectAndWall) {
  // The title is trimmed. The page is given under both page and current_page, and a page total
  // that is not known is null under both of its names instead of being left out.
  const Json desk = buildDeskReading(answered(
      Json{{"title", " 海边的信 "}, {"material", {{"current_page", 5}, {"annotations", Json::array()}}}}));
  EXPECT_EQ(desk, (Json{{"available", true}, {"title", "海边的信"}, {"page", 5}, {"current_page", 5},
                        {"pages", nullptr}, {"total_pages", nullptr}, {"annotation_count", 0}}));

  // Here the title comes from inside "material" and the total from page_count. The loose string
  // still counts towards the 2 annotations, but the latest annotation is the object, not the
  // string that follows it.
  const Json annotated = buildDeskReading(answered(Json{
      {"material", {{"title", "潮汐"}, {"page_count", 80}, {"bookmark", {{"page", 12}}},
                    {"annotations", {{{"note", "好句"}, {"private_note", "x"}}, "loose"}}}}}));
  EXPECT_EQ(annotated["pages"], 80);
  EXPECT_EQ(annotated["bookmark_page"], 12);
  EXPECT_EQ(annotated["annotation_count"], 2);
  EXPECT_EQ(annotated["latest_annotation"]["note"], "好句");
  // A blank title with no material, or a 500 that carries a title, gives an empty object and not a
  // half-filled desk.
  EXPECT_EQ(buildDeskReading(answered(Json{{"title", "  "}})), Json::object());
  EXPECT_EQ(buildDeskReading(PhoneReply{Json{{"title", "x"}}, 500, std::nullopt}), Json::object());

  RoomDisplayReads reads = allFailed();
  // The desk's current work is marked as not available, so its title 旧稿 is passed over and the
  // projects lookup is called. Its first item, p1, becomes the active project with its id, title
  // and version number.
  reads.deskPresence = answered(Json{{"desk", {{"current_work", {{"available", false}, {"title", "旧稿"}}}}}});
  int projectReads = 0;
  RoomDisplayLookups lookups;
  // The lookup is a callback so that the extra read happens only when it is needed. The counter is
  // kept across the three calls below, and it must stay at 1 after the first of them.
  lookups.projects = [&projectReads]() -> std::optional<PhoneReply> {
    ++projectReads;
    return answered(Json{{"items", {{{"artifact_id", "p1"}, {"title", "灯塔手记"}, {"version_number", 3}}, {{"title", "later"}}}}});
  };
  Json reply = shapeRoomDisplay(reads, nullptr, lookups);
  EXPECT_EQ(reply["desk_reading"]["active_project"], (Json{{"artifact_id", "p1"}, {"title", "灯塔手记"}, {"version_number", 3}}));
  EXPECT_TRUE(reply.contains("desk_presence"));
  EXPECT_EQ(projectReads, 1);

  reads.deskPresence = answered(Json{{"desk", {{"current_work", {{"available", true}, {"title", "新稿"}}}}}});
  reply = shapeRoomDisplay(reads, nullptr, lookups);
  EXPECT_EQ(reply["desk_reading"]["active_project"]["title"], "新稿");
  EXPECT_EQ(projectReads, 1) << "a project on the desk needs no projects read";

  reply = shapeRoomDisplay(allFailed(), nullptr, lookups);
  EXPECT_EQ(projectReads, 1) << "nothing answered: no projects read";
  // With every read failed and no lookup made, the reply is the unchanged starting document.
  EXPECT_EQ(reply, roomDisplayStart());

  Json six = Json::array();
  for (int i = 0; i < 6; ++i) six.push_back(Json{{"artifact_id", "ph" + std::to_string(i)}, {"title", "t"}});
  EXPECT_EQ(buildWallPhotos(answered(Json{{"items", six}})).size(), 4u);
  // The list is cut to four before entries without an id are dropped. Of entries 0 to 3 the first
  // has no id, so three remain, and neither ph4 nor ph5 moves up to fill the place.
  six[0] = Json{{"title", "no id"}};
  six[1] = Json{{"id", "a&b=c d"}};
  const Json wall = buildWallPhotos(answered(Json{{"items", six}}));
  ASSERT_EQ(wall.size(), 3u);
  EXPECT_EQ(wall[0]["artifact_id"], "a&b=c d");
  // The id is query-escaped before it enters the URL: & becomes %26, = becomes %3D and a space
  // becomes +. Unescaped, the & would end the id parameter early.
  EXPECT_EQ(wall[0]["image_url"], "/api/v05/album/image?id=a%26b%3Dc+d");
  EXPECT_EQ(wall[1]["image_url"], "/api/v05/album/image?id=ph2");
}

Json storyItems(int n) {
  Json items = Json::array();
  // The minute digit wraps after ten, so item 10 repeats the time 09:00 of item 0. Their summaries
  // still differ, so the two are not taken for duplicates.
  for (int i = 0; i < n; ++i) items.push_back(Json{{"summary", "事 " + std::to_string(i)}, {"at", "09:0" + std::to_string(i % 10)}});
  return items;
}

struct ExtrasCase {
  const char* name;
  PhoneReply story;
  PhoneReply decisions;
  std::vector<std::string> summaries;
};

TEST(RoomExtras, FootprintTable) {
  const PhoneReply none = transportFailure();
  const PhoneReply oneDecision = answered(Json{{"decisions", {{{"chosen_action", "去散步"}, {"reason_codes", {"calm", " "}}}}}});
  // Duplicates are found by summary and time with letter case ignored, so Walk at AM and walk at
  // am give one footprint. Entries with neither summary nor time have nothing to compare, so both
  // are kept as long as they carry a rationale. Story items come before decisions, and the
  // decision is not added when there are story items.
  const std::vector<ExtrasCase> cases = {
      {"fifteen story items: ten, no decisions", answered(Json{{"story_items", storyItems(15)}}), oneDecision,
       {"事 0", "事 1", "事 2", "事 3", "事 4", "事 5", "事 6", "事 7", "事 8", "事 9"}},
      {"letter case alone makes no new footprint",
       answered(Json{{"items", {{{"summary", "Walk"}, {"at", "AM"}}, {{"title", "walk"}, {"at", "am"}}}}}), none, {"Walk"}},
      {"two entries keyed only by | both enter",
       answered(Json{{"items", {{{"because", "累了"}}, {{"reason", "饿了"}}}}}), none, {"", ""}},
      {"without summary and rationale: skipped", answered(Json{{"items", {{{"at", "10:00"}}, {{"summary", "读书"}}}}}),
       none, {"读书"}},
      {"a decisions 500 with a list counts", none,
       PhoneReply{Json{{"items", {{{"decision", "rest"}, {"rationale", "tired"}}}}}, 500, std::nullopt}, {"rest"}},
      {"only the first non-empty list", answered(Json{{"story_items", Json::array()}, {"items", storyItems(1)}, {"entries", storyItems(3)}}),
       none, {"事 0"}},
  };
  for (const ExtrasCase& c : cases) {
    Json reply = roomDisplayStart();
    DayFootprints list;
    int receiptReads = 0;
    populateRoomDisplayExtras(reply, RoomExtrasReads{c.story, c.decisions, none, none, none}, list, [&] {
      ++receiptReads;
      return std::vector<ActionReceiptEntry>{};
    });
    std::vector<std::string> summaries;
    for (const Json& f : reply["day_footprints"]) summaries.push_back(f["summary"].get<std::string>());
    EXPECT_EQ(summaries, c.summaries) << c.name;
    // Receipts are the last resort and are read only when neither story nor decisions gave a
    // footprint. A footprint with an empty summary still counts, so the row that expects two empty
    // strings must not read them.
    EXPECT_EQ(receiptReads, c.summaries.empty() ? 1 : 0) << c.name;
  }
}

TEST(RoomExtras, DecisionCopiesReceiptsWorkbenchAndKeepsakes) {
  const PhoneReply none = transportFailure();
  Json reply = roomDisplayStart();
  DayFootprints list;
  // The decision is an object, so it is copied whole and gives no summary. Its reason codes are
  // joined with " · " into the rationale. The workbench answered with an empty data object, which
  // still yields a view and null counts, unlike an answer that has no data at all.
  populateRoomDisplayExtras(
      reply,
      RoomExtrasReads{none, answered(Json{{"decisions", {{{"decision", {{"kind", "walk"}}}, {"reason_codes", {"calm", "sun"}}, {"decided_at", "10:00"}}}}}),
                      answered(Json::object()), none, none},
      list, nullptr);
  ASSERT_EQ(reply["day_footprints"].size(), 1u);
  const Json& decision = reply["day_footprints"][0];
  EXPECT_EQ(decision["decision"], (Json{{"kind", "walk"}}));
  EXPECT_EQ(decision["rationale"], "calm · sun");
  EXPECT_EQ(decision["summary"], "") << "an object decision is no summary";
  EXPECT_EQ(reply["workbench"]["counts"], nullptr);
  EXPECT_EQ(reply["workbench"]["view"], "partner_default");

  Json receipts = roomDisplayStart();
  DayFootprints empty;
  populateRoomDisplayExtras(
      receipts, RoomExtrasReads{none, none, PhoneReply{Json{{"ok", true}}, 200, std::nullopt},
                                PhoneReply{Json{{"counts", 3}, {"schema", "wb.v1"}}, 200, std::nullopt}, none},
      empty, [] {
        // Ten identical receipts go in and eight come out, so receipts are capped at eight and are
        // not reduced by the duplicate check. The label becomes the summary, the detail the
        // rationale and recordedAt the time.
        std::vector<ActionReceiptEntry> list(10);
        for (auto& r : list) r.label = "买了茶", r.detail = "渴了", r.recordedAt = "10:00";
        return list;
      });
  EXPECT_EQ(receipts["day_footprints"].size(), 8u);
  EXPECT_EQ(receipts["day_footprints"][0], (Json{{"summary", "买了茶"}, {"rationale", "渴了"}, {"at", "10:00"}}));
  EXPECT_EQ(receipts["workbench"], Json::object()) << "ok without data is no workbench";
  EXPECT_EQ(receipts["shared_palettes"], Json::array());

  Json bare = roomDisplayStart();
  DayFootprints unused;
  // The receipts callback is null although there are no footprints, which must be accepted. The
  // workbench document has no envelope and is used as it stands. The keepsakes list is empty, so
  // fridge_pins is taken, and items is not reached once a list has entries.
  populateRoomDisplayExtras(bare, RoomExtrasReads{none, none, PhoneReply{Json{{"counts", {{"notes", 2}}}, {"schema", "wb.v1"}}, 200, std::nullopt}, none,
                                                  answered(Json{{"keepsakes", Json::array()},
                                                                {"fridge_pins", {{{"text", "沙滩票根"}, {"state", "LOCAL_DELIVERED"}, {"status", "available"}}, {{"text", "秘密"}, {"status", "available"}}}},
                                                                {"items", {{{"title", "never"}}}}})},
                            unused, nullptr);
  EXPECT_EQ(bare["workbench"]["counts"], (Json{{"notes", 2}}));
  ASSERT_EQ(bare["keepsakes"].size(), 1u);
  EXPECT_EQ(bare["keepsakes"][0]["text"], "沙滩票根") << "the undelivered pin is withheld";

  Json hidden = roomDisplayStart();
  // Each of the first two entries is hidden by a different mark: a visibility, matched without
  // regard to letter case, and a private_only flag. A scope of shared hides nothing.
  populateRoomDisplayExtras(hidden, RoomExtrasReads{none, none, none, none,
                                                    answered(Json{{"keepsakes", {{{"title", "a"}, {"visibility", "Subject_Only"}},
                                                                                  {{"title", "b"}, {"private_only", true}},
                                                                                  {{"title", "c"}, {"scope", "shared"}}}}})},
                            unused, nullptr);
  ASSERT_EQ(hidden["keepsakes"].size(), 1u);
  EXPECT_EQ(hidden["keepsakes"][0]["title"], "c");
}

TEST(RoomExtras, PalettesSharedWithTheRoomInListOrder) {
  // The first list has entries but none that is shared, so the search moves on. In the second,
  // only a boolean true counts as shared, which leaves out the string "yes" and the bare "x". The
  // search stops at the list that gave a, so c is not added.
  const Json view = {{"palette_studies", {{{"title", "unshared"}}}},
                     {"palettes", {{{"title", "a"}, {"share_with_room", true}}, "x", {{"title", "b"}, {"share_with_room", "yes"}}}},
                     {"studies", {{{"title", "c"}, {"share_with_room", true}}}}};
  const Json shared = sharedPalettesOf(view);
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0]["title"], "a");
}

TEST(RoomExtras, PalettesComeFromTheCrossModalPartnerView) {
  const PhoneReply none = transportFailure();
  const Json studies{
      {"palette_studies", {{{"title", "私"}, {"share_with_room", true}, {"visibility", "private"}}, {{"title", "未分享"}}}},
      {"studies",
       {{{"title", "海"}, {"share_with_room", true}, {"image_path", "/srv/day/sea.png"}, {"album_id", "../private"},
         {"dominant_hex", {"#a1b2c3"}}}}}};
  struct Case {
    const char* name;
    PhoneReply crossmodal;
    std::vector<std::string> titles;
  };
  // The status matters here: a 500 shows no palettes even with a full document, whereas a
  // decisions list is used despite a 500. In the first row one study is private and the other is
  // not shared, so the next list supplies 海.
  const std::vector<Case> cases = {
      {"a private study is withheld, the next list is taken", answered(studies), {"海"}},
      {"a document without data", PhoneReply{Json{{"palettes", {{{"title", "窗"}, {"share_with_room", true}}}}}, 200, std::nullopt},
       {"窗"}},
      {"a 500 shows none", PhoneReply{Json{{"ok", true}, {"data", studies}}, 500, std::nullopt}, {}},
      {"a failed read shows none", none, {}},
  };
  for (const Case& c : cases) {
    Json reply = roomDisplayStart();
    DayFootprints unused;
    populateRoomDisplayExtras(reply, RoomExtrasReads{none, none, none, c.crossmodal, none}, unused, nullptr);
    std::vector<std::string> titles;
    for (const Json& palette : reply["shared_palettes"]) titles.push_back(palette["title"].get<std::string>());
    EXPECT_EQ(titles, c.titles) << c.name;
  }
  Json reply = roomDisplayStart();
  DayFootprints unused;
  populateRoomDisplayExtras(reply, RoomExtrasReads{none, none, none, answered(studies), none}, unused, nullptr);
  ASSERT_EQ(reply["shared_palettes"].size(), 1u);
  // The whole object is compared, so a field that should have been left out fails the test just as
  // a missing one does.
  EXPECT_EQ(reply["shared_palettes"][0], (Json{{"title", "海"}, {"share_with_room", true}, {"dominant_hex", {"#a1b2c3"}}}))
      << "no file path or unsafe album id";
}

}  // namespace
}  // namespace velkin
