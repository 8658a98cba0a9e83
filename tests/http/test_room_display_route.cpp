// The room display over HTTP against the stand-in day service: the start reply with the port
// closed, failing and slow reads, the wall photos' addresses, the stand-in's whole room as the
// partner may see it and the method check.
#include "support/partner_exchange.h"
#include "support/raw_http.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkin {
namespace {

constexpr const char* kRoom = "/api/v07/room-display";

// Builds {"rules": [...]}. The array is created first, so a scene without rules holds an empty
// list and not null.
Json scenario(std::initializer_list<Json> rules) {
  Json settings{{"rules", Json::array()}};
  for (const Json& rule : rules) settings["rules"].push_back(rule);
  return settings;
}

// Scripts a 200 reply to a GET of one path. delay_ms goes in just for a nonzero delay, so a rule
// without one says nothing about timing.
Json ruleFor(const char* path, Json body, int delayMs = 0) {
  Json rule{{"method", "GET"}, {"path", path}, {"status", 200}, {"json", std::move(body)}};
  if (delayMs) rule["delay_ms"] = delayMs;
  return rule;
}

class RoomDisplayRoute : public ::testing::Test {
 protected:
  PartnerExchange get(const Json& scene = Json::object(), bool offline = false) {
    return partnerExchange(srv, sim, scene, offline, "GET", kRoom, "");
  }

  DesktopServer srv{{.layOutBackend = true}};
  // The stand-in serves the laid-out day root, whose world package the room display reads too.
  DaySim sim{srv.backend()["day_root"].get<std::string>()};
};

TEST_F(RoomDisplayRoute, WithThePortClosedOnlyTheEightStartKeys) {
  const PartnerExchange got = get(Json::object(), true);
  ASSERT_EQ(got.status, 200);
  // The whole reply is compared, so one key more, such as desk_presence, fails the test just as a
  // missing one does.
  EXPECT_EQ(got.reply, (Json{{"ok", true}, {"shelf_items", Json::array()}, {"desk_reading", Json::object()},
                             {"wall_photos", Json::array()}, {"day_footprints", Json::array()},
                             {"workbench", Json::object()}, {"shared_palettes", Json::array()},
                             {"keepsakes", Json::array()}}));
  EXPECT_TRUE(sim.journal().empty());
}

TEST_F(RoomDisplayRoute, EveryReadBrokenMeansNoProjectsRead) {
  // One prefix rule breaks the reads of inventory, album and projects alike.
  const PartnerExchange got = get(scenario({{{"path_prefix", "/api/phone/"}, {"drop", true}}}));
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.reply["shelf_items"], Json::array());
  EXPECT_FALSE(got.reply.contains("desk_presence"));
  // The whole-room test sees one projects request when the workbench holds no work. With the reads
  // broken, not even a request for them may arrive.
  EXPECT_TRUE(sim.journal("/api/phone/projects").empty());
  // The reply is searched as text, keys and values together, so the wording of a failed connection
  // is found in whatever field it turns up.
  EXPECT_EQ(got.reply.dump().find("refused"), std::string::npos);
}

TEST_F(RoomDisplayRoute, ASlowReadWithinItsLimitStillCountsAndIDsAreEscaped) {
  // The inventory answers after 2000 ms and its item must still be shown, so the limit of that
  // read has to stay above two seconds. The rule gives no name, just an object_id; the name in the
  // reply is filled in from elsewhere, and remaining_uses 2 becomes qty 2.
  const PartnerExchange got = get(scenario({
      ruleFor("/api/phone/inventory", {{"items", {{{"object_id", "seashell_jar"}, {"remaining_uses", 2}}}}}, 2000),
      ruleFor("/api/phone/album", {{"items", {{{"artifact_id", "ph&x=1"}, {"title", "海边"}}}}}),
  }));
  ASSERT_EQ(got.status, 200);
  ASSERT_FALSE(got.reply["shelf_items"].empty()) << got.reply.dump();
  EXPECT_EQ(got.reply["shelf_items"][0]["name"], "海玻璃收纳瓶");
  EXPECT_EQ(got.reply["shelf_items"][0]["qty"], 2);
  ASSERT_EQ(got.reply["wall_photos"].size(), 1u);
  // The id ph&x=1 goes into a query string: & becomes %26 and = becomes %3D. Unescaped, x=1 would
  // be read as a second parameter.
  EXPECT_EQ(got.reply["wall_photos"][0]["image_url"], "/api/v05/album/image?id=ph%26x%3D1");
}

TEST_F(RoomDisplayRoute, TheStandInsRoomWithoutItsFurniture) {
  const PartnerExchange got = get();
  ASSERT_EQ(got.status, 200);
  // Items of different sources share one shelf list, so the test picks out those marked room.
  // Comparing vectors also pins their order and rules out duplicates.
  std::vector<std::string> room;
  for (const Json& item : got.reply["shelf_items"]) {
    if (item["source"] == "room") room.push_back(item["name"].get<std::string>());
  }
  EXPECT_EQ(room, (std::vector<std::string>{"海玻璃收纳瓶", "潮汐小夜灯"}))
      << "the clock is furniture by the world package's word: " << got.reply.dump();
  EXPECT_TRUE(got.reply["wall_photos"].is_array());
  // With data present the same eight keys must be there, but others are allowed, unlike in the
  // closed-port test.
  for (const char* key : {"ok", "shelf_items", "desk_reading", "wall_photos", "day_footprints", "workbench",
                          "shared_palettes", "keepsakes"}) {
    EXPECT_TRUE(got.reply.contains(key)) << key;
  }
}

// As in `make run`: the stand-in's inventory, album, palettes, keepsakes, story and workbench.
TEST_F(RoomDisplayRoute, TheStandInsWholeRoomAsThePartnerMaySeeIt) {
  const PartnerExchange got = get();
  ASSERT_EQ(got.status, 200);
  const Json& room = got.reply;
  std::vector<std::string> carried;
  for (const Json& item : room["shelf_items"]) {
    if (item["source"] == "inventory") carried.push_back(item["name"].get<std::string>());
  }
  EXPECT_EQ(carried, (std::vector<std::string>{"贝壳风铃", "热茶杯"}))
      << "the desk lamp is furniture and a raw-id name gives way to the label";

  std::vector<std::string> wall;
  for (const Json& photo : room["wall_photos"]) wall.push_back(photo["artifact_id"].get<std::string>());
  EXPECT_EQ(wall, (std::vector<std::string>{"photo-seawall-dawn", "photo-bakery-window", "photo-lighthouse-dot",
                                            "photo-tide-pool"}))
      << "four of the album's six";

  ASSERT_EQ(room["shared_palettes"].size(), 1u) << room["shared_palettes"].dump();
  const Json& palette = room["shared_palettes"][0];
  EXPECT_EQ(palette["title"], "黄昏的港口");
  EXPECT_EQ(palette["album_id"], "harbor_dusk_01");
  // A palette may carry other fields, so the unwanted ones are ruled out by name, a capitalised
  // Path and a prefixed filepath among them.
  for (const char* key : {"image_path", "image_base64", "Path", "x_filepath"}) EXPECT_FALSE(palette.contains(key)) << key;

  ASSERT_EQ(room["keepsakes"].size(), 1u) << "neither the private keepsake nor a pin on its way";
  EXPECT_EQ(room["keepsakes"][0]["pin_id"], "pin-1");

  // This has to be an assertion: reading element 0 of an empty list just below would be invalid.
  ASSERT_FALSE(room["day_footprints"].empty());
  EXPECT_EQ(room["day_footprints"][0]["source"], "today_story");
  // The stand-in's world has no work under way (its desk is tidy), two images and one material.
  EXPECT_EQ(room["workbench"]["counts"], (Json{{"images", 2}, {"materials", 1}, {"works", 0}}));
  EXPECT_FALSE(room["workbench"].contains("notes"));
  EXPECT_TRUE(room.contains("desk_presence"));
  EXPECT_EQ(sim.journal("/api/phone/projects").size(), 1u) << "no work on the desk: the projects are read";
}

TEST_F(RoomDisplayRoute, OnlyGet) {
  const PartnerExchange got = partnerExchange(srv, sim, Json::object(), false, "POST", kRoom, "{}");
  EXPECT_EQ(got.status, 405);
  EXPECT_EQ(got.reply, (Json{{"ok", false}, {"error", "METHOD_NOT_ALLOWED"}, {"reason", "仅支持 GET 请求"}}));
}

}  // namespace
}  // namespace velkin
