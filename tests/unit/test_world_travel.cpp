// What the world actions read of world documents: place, area, routes, walks, the next hop.
#include "living/world/town_routes.h"
#include "living/world/world_travel.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(WorldTravel, LocationAndPlaces) {
  // Everything may sit under data. The empty list in destinations gives way to the places beside
  // it, and the 7, being no object, is left out, which makes two places.
  const Json doc = Json::parse(R"({"data": {"location": {"place_id": " ", "location_id": " home ", "area_id": " bedroom "},
      "destinations": {"places": []},
      "places": [{"location_id": "cafe", "route": ["street", "cafe"]}, {"place_id": "park"}, 7]}})");
  const WorldLocation loc = extractWorldLocAndRoutes(doc);
  EXPECT_EQ(loc.place, "");  // a blank place_id is not empty: it wins and trims to nothing
  EXPECT_EQ(loc.area, "bedroom");
  ASSERT_EQ(loc.places.size(), 2u);
  EXPECT_EQ(loc.places[1].id, "park");

  // The same without data around it. Here the list in destinations has an entry, so it wins and
  // cafe is not read.
  const WorldLocation top = extractWorldLocAndRoutes(Json::parse(R"({"location": {"location_id": " home ", "area_id": "living"},
      "destinations": {"places": [{"location_id": "street"}]}, "places": [{"location_id": "cafe"}]})"));
  EXPECT_EQ(top.place, "home");
  ASSERT_EQ(top.places.size(), 1u);
  EXPECT_EQ(top.places[0].id, "street");
  // A bare place matches whatever the area is. With a slash the area has to match too, and an
  // empty one never does, even against an empty area.
  EXPECT_TRUE(worldLocationMatches(top, "home"));
  EXPECT_TRUE(worldLocationMatches(top, "home/living"));
  EXPECT_FALSE(worldLocationMatches(top, "home/bedroom"));
  EXPECT_FALSE(worldLocationMatches(WorldLocation{.place = "home", .area = "", .places = {}}, "home/"));
  EXPECT_TRUE(extractWorldLocAndRoutes(Json()).place.empty());
}

// The words depend on where they stand: "moving" counts as travel.status but not as the top
// status, and data.status is not read although data.travel is. Case is ignored, but active has to
// be a boolean, not the text "true".
TEST(WorldTravel, WalkInProgress) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"status": "In_Progress"})", true},
      {R"({"status": "TRAVELING"})", true},
      {R"({"status": "moving"})", false},
      {R"({"travel": {"active": true}})", true},
      {R"({"travel": {"in_progress": true}})", true},
      {R"({"travel": {"status": "Moving"}})", true},
      {R"({"travel": {"active": "true"}})", false},
      {R"({"data": {"travel": {"status": "traveling"}}})", true},
      {R"({"data": {"status": "traveling"}})", false},
      {R"({"travel": {"active": false, "status": "idle"}})", false},
  };
  for (const auto& [doc, want] : cases) EXPECT_EQ(isWorldTravelInProgress(Json::parse(doc)), want) << doc;
}

TEST(WorldTravel, NextHop) {
  // Routes go through the real extraction, so they have the form the planner meets in use; only
  // the current place is set by hand.
  const auto at = [](const char* place, const char* places) {
    return WorldLocation{.place = place, .area = "", .places = extractWorldLocAndRoutes(Json::parse(places)).places};
  };
  struct Case {
    const char* what;
    WorldLocation loc;
    const char* want;
  };
  // The answer is the route's first stop, or its second if the first is the current place. A blank
  // first stop gives the target, without looking further along the route. A blank second stop is
  // not taken, so "home" itself comes back there.
  const Case cases[] = {
      {"through a middle place", at("home", R"({"places": [{"location_id": "cafe", "route": ["street", "cafe"]}]})"), "street"},
      {"route starting at the current place",
       at("home", R"({"places": [{"location_id": "cafe", "route": [" home ", " street ", "cafe"]}]})"), "street"},
      {"no route", at("home", R"({"places": [{"location_id": "cafe"}]})"), "cafe"},
      {"empty route", at("home", R"({"places": [{"location_id": "cafe", "route": []}]})"), "cafe"},
      {"blank first element", at("home", R"({"places": [{"location_id": "cafe", "route": [" ", "street"]}]})"), "cafe"},
      {"current place then blank", at("home", R"({"places": [{"location_id": "cafe", "route": ["home", ""]}]})"), "home"},
      {"no such place", at("home", R"({"places": [{"location_id": "park", "route": ["street"]}]})"), "cafe"},
      {"failed read", WorldLocation{.place = "", .area = "", .places = {}}, "cafe"},
  };
  for (const Case& c : cases) EXPECT_EQ(planNextWorldHop(c.loc, "cafe"), c.want) << c.what;
}

TEST(WorldTravel, CustomItemNames) {
  // Pairs of std::string, since a C string would end at the NUL inside "x\0y". The limit of 40
  // counts characters, not bytes: 雾 and 39 letters fit. The cut comes before the last trim, so 39
  // letters and " tail" are cut to 39 letters and a blank, which then goes.
  const std::pair<std::string, std::string> cases[] = {
      {"  红色\r\n雨伞  ", "红色雨伞"},
      {"a \t b\n\nc", "a bc"},  // line breaks go before the blanks are joined
      {std::string("x\0y", 3), "xy"},
      {std::string(50, 'n'), std::string(40, 'n')},
      {std::string(39, 'n') + " tail", std::string(39, 'n')},
      {"雾" + std::string(45, 'z'), "雾" + std::string(39, 'z')},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanCustomItemName(in), want) << in;
}

}  // namespace
}  // namespace velkin
