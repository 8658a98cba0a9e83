// /api/v05-stage/snapshot over HTTP against the stand-in day service: the lived-in room and the
// walk, the offline stage, a day service that fails every read, private material deep in the
// documents, and reads that are slow.
#include "common/text.h"
#include "http/partner_route_test.h"
#include "living/kit/privacy_filter.h"

#include <gtest/gtest.h>

#include <set>

namespace velkin {
namespace {

constexpr const char* kRoute = "/api/v05-stage/snapshot";

// The seven documents a snapshot is built from. One test compares the journal with this set, and
// another uses its size as the number of reads to hold, so a read added to the route has to be
// added here.
const std::set<std::string> kReadPaths = {
    "/api/phone/living",        "/api/phone/v08/living-traces", "/api/phone/v08/microzones",
    "/api/phone/desk/presence", "/api/phone/v04/neighborhood",  "/api/phone/v03/ecology",
    "/api/phone/home/window"};

// A name the stage's passes never let through.
bool isDroppedName(const std::string& key) {
  // Trimming and lower-casing come first, so a name such as " Private_Diary " is caught by the
  // private_ prefix. Three names must match whole, three patterns match at the start, and the
  // filter's own rule is asked about the key as it was written.
  std::string tested = toLowerUnicode(trimSpace(key));
  return tested == "solo" || tested == "hidden_count" || tested == "unshared_count" || tested.starts_with("private_") ||
         tested.starts_with("secret_") || tested.starts_with("diary_ref") || isSubjectPrivateKeyForPartner(key);
}

// The paths of dropped names found in value.
void findDropped(const Json& value, const std::string& at, std::vector<std::string>& found) {
  // Names are tested, values are not: a zone_id whose value is "Subject_Private_Drawer" is no
  // finding. The walk goes on beneath a dropped name too, so one leak can give several paths.
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (isDroppedName(key)) found.push_back(at + "/" + key);
      findDropped(member, at + "/" + key, found);
    }
  } else if (value.is_array()) {
    // Array positions join the path, so a finding reads like
    // /stage/surfaces/living/world/rooms/0/solo.
    for (std::size_t i = 0; i < value.size(); ++i) findDropped(value[i], at + "/" + std::to_string(i), found);
  }
}

// Returns the paths, not a yes or no, so comparing with an empty list prints where a leaked name
// sits.
std::vector<std::string> droppedNamesIn(const Json& reply) {
  std::vector<std::string> found;
  findDropped(reply, "", found);
  return found;
}

class StageRoutesTest : public PartnerRouteTest {};

TEST_F(StageRoutesTest, TheStandInsRoomAndItsWalk) {
  const PartnerExchange home = get(kRoute);
  ASSERT_EQ(home.status, 200);
  const Json& reply = home.reply;
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["online"], true);
  EXPECT_EQ(reply["reason_code"], nullptr);
  // The time taken differs from run to run, so its type is checked and not its value.
  EXPECT_TRUE(reply["elapsed_ms"].is_number_integer());
  const Json& stage = reply["stage"];
  const Json world = sim.world();
  EXPECT_EQ(stage["location"]["at_home"], true);
  EXPECT_EQ(stage["location"]["place_label"], world["position"]["label_cn"]);
  EXPECT_EQ(stage["location"]["pose_cn"], "坐下");
  EXPECT_EQ(stage["location"]["outdoor_walk"]["active"], false);
  EXPECT_EQ(stage["lighting"]["mode"], "night_lamp");
  // The clock is not pinned either; five characters is the length of hh:mm.
  EXPECT_EQ(stage["lighting"]["clock_hhmm"].get<std::string>().size(), 5u);
  EXPECT_EQ(stage["weather"]["weather"], world["weather"]["code"]);
  EXPECT_EQ(stage["weather"]["window_label"], "留条小缝");
  EXPECT_EQ(stage["weather"]["orientation"], "southeast");
  EXPECT_EQ(stage["hotspots"]["desk"]["status"], "桌面整洁") << "no reading bound, no work on the desk yet";
  EXPECT_EQ(stage["hotspots"]["bed"]["plant_summary"], "绿萝 (3 盆)");
  EXPECT_EQ(stage["pocket_phone"]["mailbox_rhythm"]["badge"], "异步待回");
  EXPECT_EQ(stage["season_solar"]["schema_version"], "world.v05.season_solar_pulse.v1");
  // The season appears in two parts of the stage, which must agree whatever the date of the run.
  EXPECT_EQ(stage["weather"]["season"], stage["season_solar"]["season"]);
  // A failed read leaves null in place of its surface, so seven objects mean that seven reads were
  // answered.
  for (const char* surface : {"living", "living_traces", "microzones", "desk_presence", "neighborhood", "ecology",
                              "home_window"}) {
    EXPECT_TRUE(stage["surfaces"][surface].is_object()) << surface;
  }
  EXPECT_EQ(droppedNamesIn(reply), std::vector<std::string>{});

  // The stage is copied into a Json and not bound by reference, since the exchange it comes from
  // is a temporary that ends with the statement.
  const Json walk = get(kRoute, {{"stage_walk", true}}).reply["stage"];
  EXPECT_EQ(walk["location"]["at_home"], false);
  // The world is asked for again, because the walk has changed the position read at the start of
  // the test.
  EXPECT_EQ(walk["location"]["place_label"], sim.world()["position"]["label_cn"]);
  EXPECT_EQ(walk["location"]["pose_cn"], "走动中");
  EXPECT_EQ(walk["location"]["outdoor_walk"]["active"], true);
  EXPECT_EQ(walk["location"]["outdoor_walk"]["progress_pct"], 35);
  EXPECT_EQ(walk["location"]["outdoor_walk"]["target_label"], "海堤步道");
  EXPECT_EQ(walk["hotspots"]["entrance"]["status"], "外出散步中");
}

TEST_F(StageRoutesTest, ClosedPortAnswersTheOfflineStageAndOtherMethodsAreRefused) {
  // The last argument closes the day port for this exchange.
  const PartnerExchange offline = get(kRoute, Json::object(), true);
  EXPECT_EQ(offline.status, 200);
  EXPECT_EQ(offline.reply["ok"], true);
  EXPECT_EQ(offline.reply["online"], false);
  EXPECT_EQ(offline.reply["reason_code"], "DAY_PORT_OFFLINE");
  // No read was started, so the time is exactly 0, unlike the online case where it varies.
  EXPECT_EQ(offline.reply["elapsed_ms"], 0);
  EXPECT_EQ(offline.reply["stage"]["location"]["place_label"], "日常服务尚未就绪");
  EXPECT_EQ(offline.reply["stage"]["surfaces"], Json::object());
  EXPECT_EQ(offline.reply["stage"]["hotspots"]["desk"]["status"], "离线");
  EXPECT_TRUE(sim.journal().empty()) << "nothing may reach the day service";

  srv.setDayPort(sim.port());
  for (const char* method : {"HEAD", "POST", "PUT"}) {
    const RawResponse r = srv.request(method, kRoute, {{"Content-Type", "application/json"}}, "{}");
    EXPECT_EQ(r.status, 405) << method;
    // A reply to HEAD carries no body, so there is nothing to parse.
    if (std::string(method) != "HEAD") {
      EXPECT_EQ(Json::parse(r.body), (Json{{"ok", false}, {"reason", "METHOD_NOT_ALLOWED"}})) << method;
    }
  }
  EXPECT_TRUE(sim.journal().empty());
}

TEST_F(StageRoutesTest, EveryReadFailingGivesTheOnlineFallbacks) {
  // The 500 comes with a body that looks like a success and holds a door sign. The status must
  // win: if the body were used, the entrance would not show the text for a sign not hung out.
  const Json failing = phoneScenario({Json{{"method", "GET"},
                                           {"path_prefix", "/api/phone/"},
                                           {"status", 500},
                                           {"json", {{"ok", true}, {"data", {{"door_sign", "RESTING"}}}}}}});
  const PartnerExchange got = get(kRoute, failing);
  EXPECT_EQ(got.status, 200);
  // The service was reached, so the stage counts as online with no reason code even though its
  // reads failed.
  EXPECT_EQ(got.reply["online"], true);
  EXPECT_EQ(got.reply["reason_code"], nullptr);
  const Json& stage = got.reply["stage"];
  EXPECT_EQ(stage["location"]["place_label"], "屋里");
  EXPECT_EQ(stage["location"]["pose_cn"], "在场");
  EXPECT_EQ(stage["hotspots"]["entrance"]["status"], "门牌暂未挂出");
  // A failed read leaves its surface as null; with the port closed, surfaces is an empty object
  // instead.
  for (const auto& [key, surface] : stage["surfaces"].items()) EXPECT_TRUE(surface.is_null()) << key;
}

TEST_F(StageRoutesTest, PrivateMaterialNeverReachesThePage) {
  Json deep = {{"note", "ok"}, {" Private_Diary ", "秘密"}, {"solo", true}};
  // Wraps the private names in twenty layers, each with a SECRET_level of its own, so a filter
  // that stops at some shallower depth leaves names for droppedNamesIn to find.
  for (int i = 0; i < 20; ++i) deep = {{"layer", deep}, {"SECRET_level", i}};
  // The private drawer appears in two shapes, as a room named by its zone_id value and as a member
  // name, because the two are masked differently.
  const Json living = {
      {"ok", true},
      {"data",
       {{"world",
         {{"location", {{"place_id", "home"}, {"name", "家"}}},
          {"body", {{"pose", "lying"}, {"private_fatigue", 0.9}}},
          {"rooms", {{{"zone_id", "Subject_Private_Drawer"}, {"items", {"日记"}}, {"item_count", 4}},
                     {{"subject_private_drawer", {{"contents", {"信"}}}}}}},
          {"deep", deep}}},
        {"diary_refs", {"d-1"}},
        {"hidden_count", 3}}}};
  const PartnerExchange got = get(kRoute, phoneScenario({phoneRule("GET", "/api/phone/living", 200, living),
                                                         phoneRule("GET", "/api/phone/home/window", 200,
                                                                   {{"ok", false}, {"reason_code", "NO_WINDOW"}})}));
  ASSERT_EQ(got.status, 200);
  const Json& surfaces = got.reply["stage"]["surfaces"];
  // The window document arrived with status 200 but says ok false, and that counts as a failed
  // read.
  EXPECT_EQ(surfaces["home_window"], nullptr);
  const Json& world = surfaces["living"]["world"];
  EXPECT_EQ(world["body"], (Json{{"pose", "lying"}}));
  // The room stays in the list, its items are gone, and its count is null and not 4, so the page
  // can't tell how much is in there.
  EXPECT_EQ(world["rooms"][0], (Json{{"zone_id", "Subject_Private_Drawer"}, {"item_count", nullptr}}));
  // Here the name stays as a member, and a label saying that the space is private stands with it.
  EXPECT_EQ(world["rooms"][1]["subject_private_drawer"]["label_cn"], "私人空间 · 不对外展开");
  EXPECT_EQ(got.reply["stage"]["location"]["pose_cn"], "躺下");
  EXPECT_EQ(droppedNamesIn(got.reply), std::vector<std::string>{});

  // A multiset keeps repeats, so a path read twice would fail the comparison. Order is left out of
  // it, because the reads run side by side and may arrive in any order.
  std::multiset<std::string> gets;
  for (const Json& entry : sim.journal()) {
    EXPECT_EQ(entry["method"], "GET") << entry.dump();
    gets.insert(entry["path"].get<std::string>());
  }
  EXPECT_EQ(gets, (std::multiset<std::string>(kReadPaths.begin(), kReadPaths.end())));
}

TEST_F(StageRoutesTest, TheReadsRunInParallel) {
  // The day service holds every read until all seven are in flight. Read one after another, the
  // first would run out its limit waiting for the rest, and the room would lose the living
  // document (its clock) and every surface but the last.
  constexpr int kHeldMs = 200;
  // One prefix rule gives the seven paths the same document, so the clock in the reply proves that
  // the living document arrived.
  const Json answer = {{"method", "GET"},
                       {"path_prefix", "/api/phone/"},
                       {"json", {{"ok", true}, {"data", {{"clock_hhmm", "09:15"}}}}}};
  Json held = answer;
  // The number held is the size of the path set, seven. Were it larger than the number of reads
  // the route makes, the gathering would not fill up.
  held["gather"] = kReadPaths.size();
  held["delay_ms"] = kHeldMs;
  // The same answers without the hold give the surfaces to expect, so the held run is judged
  // against a real reply and not a written-out one.
  const PartnerExchange atOnce = get(kRoute, phoneScenario({answer}));
  const PartnerExchange got = get(kRoute, phoneScenario({held}));
  EXPECT_EQ(got.reply["stage"]["lighting"]["clock_hhmm"], "09:15");
  EXPECT_EQ(got.reply["stage"]["surfaces"], atOnce.reply["stage"]["surfaces"]) << "every held read was answered";
  // Only a lower bound is checked, since the upper one depends on the machine.
  EXPECT_GE(got.reply["elapsed_ms"].get<int>(), kHeldMs) << "the reads' time is counted";
}

}  // namespace
}  // namespace velkin
