// The room display over HTTP against the stand-in day service: the start reply with the port
// closed, failing and slow reads, the wall photos' addresses and the method check.
#include "support/partner_exchange.h"
#include "support/raw_http.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkin {
namespace {

constexpr const char* kRoom = "/api/v07/room-display";

Json scenario(std::initializer_list<Json> rules) {
  Json settings{{"rules", Json::array()}};
  for (const Json& rule : rules) settings["rules"].push_back(rule);
  return settings;
}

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

  DaySim sim;
  DesktopServer srv{{.dayPort = sim.port(), .layOutBackend = true}};
};

TEST_F(RoomDisplayRoute, WithThePortClosedOnlyTheEightStartKeys) {
  const PartnerExchange got = get(Json::object(), true);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.reply, (Json{{"ok", true}, {"shelf_items", Json::array()}, {"desk_reading", Json::object()},
                             {"wall_photos", Json::array()}, {"day_footprints", Json::array()},
                             {"workbench", Json::object()}, {"shared_palettes", Json::array()},
                             {"keepsakes", Json::array()}}));
  EXPECT_TRUE(sim.journal().empty());
}

TEST_F(RoomDisplayRoute, EveryReadBrokenMeansNoProjectsRead) {
  const PartnerExchange got = get(scenario({{{"path_prefix", "/api/phone/"}, {"drop", true}}}));
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.reply["shelf_items"], Json::array());
  EXPECT_FALSE(got.reply.contains("desk_presence"));
  EXPECT_TRUE(sim.journal("/api/phone/projects").empty());
  EXPECT_EQ(got.reply.dump().find("refused"), std::string::npos);
}

TEST_F(RoomDisplayRoute, ASlowReadWithinItsLimitStillCountsAndIDsAreEscaped) {
  const PartnerExchange got = get(scenario({
      ruleFor("/api/phone/inventory", {{"items", {{{"object_id", "seashell_jar"}, {"remaining_uses", 2}}}}}, 2000),
      ruleFor("/api/phone/album", {{"items", {{{"artifact_id", "ph&x=1"}, {"title", "海边"}}}}}),
  }));
  ASSERT_EQ(got.status, 200);
  ASSERT_FALSE(got.reply["shelf_items"].empty()) << got.reply.dump();
  EXPECT_EQ(got.reply["shelf_items"][0]["name"], "海玻璃收纳瓶");
  EXPECT_EQ(got.reply["shelf_items"][0]["qty"], 2);
  ASSERT_EQ(got.reply["wall_photos"].size(), 1u);
  EXPECT_EQ(got.reply["wall_photos"][0]["image_url"], "/api/v05/album/image?id=ph%26x%3D1");
}

TEST_F(RoomDisplayRoute, TheStandInsRoomWithoutItsFurniture) {
  const PartnerExchange got = get();
  ASSERT_EQ(got.status, 200);
  std::vector<std::string> room;
  for (const Json& item : got.reply["shelf_items"]) {
    if (item["source"] == "room") room.push_back(item["name"].get<std::string>());
  }
  EXPECT_EQ(room, (std::vector<std::string>{"海玻璃收纳瓶", "潮汐小夜灯"})) << got.reply.dump();
  EXPECT_TRUE(got.reply["wall_photos"].is_array());
  for (const char* key : {"ok", "shelf_items", "desk_reading", "wall_photos", "day_footprints", "workbench",
                          "shared_palettes", "keepsakes"}) {
    EXPECT_TRUE(got.reply.contains(key)) << key;
  }
}

TEST_F(RoomDisplayRoute, OnlyGet) {
  const PartnerExchange got = partnerExchange(srv, sim, Json::object(), false, "POST", kRoom, "{}");
  EXPECT_EQ(got.status, 405);
  EXPECT_EQ(got.reply, (Json{{"ok", false}, {"error", "METHOD_NOT_ALLOWED"}, {"reason", "仅支持 GET 请求"}}));
}

}  // namespace
}  // namespace velkin
