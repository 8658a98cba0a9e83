// The stand-in backend keeps one world (sim/world_state.py): every document of its day service
// says the same of where the companion is and how, of the weather, of the wallet and of the
// time, whatever module serves it. Read through the desktop's phone-API client, as the partner
// routes read them, from a day service on a day root of the built-in town.
#include "living/kit/phone_client.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The helpers turn a reply that carries no usable document into an exception, so a test can index
// the result in the same expression and a failed read ends the test with the path and the client's
// error.
class StandInWorld : public ::testing::Test {
 protected:
  // Unwraps the `data` object of a reply. The reply lives only as long as this call, so the caller
  // gets a copy.
  Json data(const std::string& path) {
    const PhoneReply reply = phone.phoneGetJSON(path, 5s);
    const Json* got = okDataObject(reply);
    // Throws instead of using ASSERT, which googletest allows only in functions that return void.
    if (got == nullptr) throw std::runtime_error(path + " gave no data: " + reply.error.value_or(""));
    return *got;
  }
  // A module that answers with its document itself rather than a `data` object.
  Json document(const std::string& path) {
    const PhoneReply reply = phone.phoneGetJSON(path, 5s);
    // The document pointer has to be tested before it is followed, so the check of `ok` comes
    // last.
    if (reply.failed() || reply.status != 200 || !reply.doc || reply.doc->members()["ok"] != true) {
      throw std::runtime_error(path + " gave no document: " + reply.error.value_or(""));
    }
    return reply.doc->members();
  }
  // Leaves judging the reply to the caller: a refusal comes back like a success, and the tests
  // assert `ok` themselves.
  Json post(const std::string& path, const Json& body) {
    const PhoneReply reply = phone.phonePostJSON(path, body, 5s);
    return reply.doc ? reply.doc->members() : Json();
  }

  // Each member is built from the one above it: the root for the service, its port for the
  // desktop, the desktop for the client. Keep this order.
  TempDir dayRoot;
  DaySim sim{dayRoot.path()};
  TestDesktop desktop{{.dayPort = sim.port()}};
  PhoneClient& phone = desktop.desk().phone();
};

// What a document says of the companion: the place it is at, or is walking to ("" where the
// document names none), and whether it is under way.
struct Said {
  std::string place;
  bool walking;
};

// Cuts a place id down to its part before the first slash, so a spot within a place compares equal
// to the place: "home/desk" gives "home". Without a slash, find returns npos and the whole id
// stays. Anything but a string gives "", which the test takes as no place named.
std::string placeOf(const Json& placeID) {
  const std::string id = placeID.is_string() ? placeID.get<std::string>() : "";
  return id.substr(0, id.find('/'));
}

// One row for each document that speaks of the companion. The lambdas capture nothing, which is
// what lets them convert to the plain function pointer. A new document joins the comparison by
// adding a row here.
const struct {
  const char* path;
  Said (*read)(const Json&);
  bool whole = false;  // the module answers with its document itself
} kDocuments[] = {
    {"/api/phone/world", [](const Json& d) {
       // On a walk the place is the destination, not the location. Walking needs both the active
       // travel and the pose, so a document whose two fields disagree reads as not walking and
       // fails the walk cases.
       const bool walking = d["travel"]["active"] == true;
       return Said{placeOf(walking ? d["travel"]["to"] : d["location"]["place_id"]), walking && d["pose"] == "transitioning"};
     }},
    {"/api/phone/living", [](const Json& d) {
       // This document has no separate destination here: its location itself must name the place
       // being walked to.
       return Said{placeOf(d["world"]["location"]["place_id"]), d["world"]["body"]["pose"] == "transitioning"};
     }},
    {"/api/phone/desk/presence", [](const Json& d) {
       // The door sign is the evidence of a walk here; any other sign reads as not walking.
       return Said{placeOf(d["evidence"]["location"]["place_id"]), d["door_sign"] == "OUT_IN_TOWN"};
     }},
    {"/api/phone/home/window", [](const Json& d) { return Said{d["at_home"] == true ? "home" : "", d["at_home"] == false}; }},
    {"/api/phone/v08/living-traces", [](const Json& d) { return Said{"", d["transit"]["active"] == true}; }},
    {"/api/phone/v04/neighborhood", [](const Json& d) {
       const Json& journey = d["journey"];
       const bool walking = journey["in_transit"] == true;
       // Picks between two ids by the transit flag, as the world document's reader does.
       return Said{placeOf(walking ? journey["to_place_id"] : journey["current_place_id"]), walking};
     }},
    {"/api/phone/v05/living-town", [](const Json& d) {
       // The walk shows only in the activity text, which has to match exactly.
       return Said{placeOf(d["ta_presence"]["location_id"]), d["ta_presence"]["activity_cn"] == "在路上慢慢走"};
     }, true},
};

// Runs three situations against every row of the table. The walk started by a posted action comes
// last, so whatever it leaves in the shared service meets no later case.
TEST_F(StandInWorld, EveryDocumentPutsTheCompanionInOnePlace) {
  const struct {
    const char* name;
    Json scenario;
    const char* move;  // a walk the town starts first, or null
    const char* place;
    bool walking;
  } cases[] = {
      {"at home", Json::object(), nullptr, "home", false},
      {"the seawall walk of the scenario", {{"stage_walk", true}}, nullptr, "seawall", true},
      {"a walk the town started", Json::object(), "bakery", "bakery", true},
  };
  for (const auto& c : cases) {
    sim.setScenario(c.scenario);
    if (c.move != nullptr) {
      const Json moved = post("/api/phone/world/actions", {{"action", "MOVE"}, {"params", {{"destination_location_id", c.move}}},
                                                           {"operation_key", "walk-1"}});
      // Stops here when the walk did not start, since the comparisons below would then describe a
      // companion still at home.
      ASSERT_EQ(moved["ok"], true) << moved;
    }
    for (const auto& source : kDocuments) {
      const Said said = source.read(source.whole ? document(source.path) : data(source.path));
      // A document that names no place is still held to the walking flag below.
      if (!said.place.empty()) {
        EXPECT_EQ(said.place, c.place) << c.name << ": " << source.path;
      }
      EXPECT_EQ(said.walking, c.walking) << c.name << ": " << source.path;
    }
    // Checks both directions: on a walk the list must be empty, at home it must hold something.
    EXPECT_EQ(data("/api/phone/world")["objects"]["here"].empty(), c.walking) << c.name << ": the room's objects only at home";
  }
}

TEST_F(StandInWorld, ThePartnersWeatherIsEveryDocumentsWeatherAndAPurchaseEveryWalletsBalance) {
  sim.setScenario({{"v03_town", true}});
  const Json set = post("/api/phone/v04/neighborhood", {{"action", "set_local_weather"}, {"weather", "drizzle"},
                                                        {"airflow", "weak"}, {"operation_key", "sky-1"}});
  ASSERT_EQ(set["ok"], true) << set;
  // All six are read after the one change above, each from its own field, so a module with its own
  // copy of the weather would show up by name.
  const std::vector<std::pair<const char*, Json>> weathers = {
      {"room", data("/api/phone/v08/microzones")["weather"]},
      {"home", data("/api/phone/home")["weather"]},
      {"old street", data("/api/phone/neighborhood")["weather"]},
      {"street", data("/api/phone/v04/neighborhood")["weather_and_ground"]["weather"]},
      {"matter space", data("/api/phone/v08/living-traces")["microzone_ecology"]["weather"]},
      {"living", data("/api/phone/living")["world"]["local_environment"]["weather"]},
  };
  for (const auto& [document, weather] : weathers) EXPECT_EQ(weather, "drizzle") << document;

  const Json shop = data("/api/phone/shop");
  ASSERT_FALSE(shop["items"].empty());
  const Json item = shop["items"][0];
  // Read before the purchase, because the expected balance is worked out from it.
  const int before = data("/api/phone/wallet")["balance"];
  const Json bought = post("/api/phone/purchases", {{"catalog_item_id", item["catalog_item_id"]}, {"operation_key", "buy-1"}});
  ASSERT_EQ(bought["ok"], true) << bought;
  // With a balance of 1000 and a price of 120, every wallet must then say 880, and the one kept in
  // cents 88000.
  const int after = before - item["price"].get<int>();
  const Json wallet = data("/api/phone/wallet");
  EXPECT_EQ(wallet["balance"], after);
  EXPECT_EQ(wallet["currency"], "JPY");
  // The newest booking has to stand first, with the price as a negative amount.
  EXPECT_EQ(wallet["transactions"][0]["amount"], -item["price"].get<int>()) << "the purchase is booked";
  const Json economy = data("/api/phone/v03/ecology")["economy"];
  EXPECT_EQ(economy["available_balance_cents"], after * 100);
  EXPECT_EQ(economy["subject_balance_jpy"], after);
  EXPECT_EQ(data("/api/phone/outing/routes-market")["festival_market"]["balance_jpy"], after);
}

// Days between a date-time text's date and today, in the town's zone (UTC+8).
int daysAgo(const std::string& stamp) {
  // Zeroed because strptime fills in only the date fields; the time of day must stay midnight.
  std::tm tm{};
  // Only the first ten characters, such as "2030-05-07", are read. A text that is no date gives
  // -1, which fails the caller's lower bound.
  if (strptime(stamp.substr(0, 10).c_str(), "%Y-%m-%d", &tm) == nullptr) return -1;
  const std::time_t then = timegm(&tm);
  // Shifts the clock by eight hours, then cuts it to a whole day. At 20:00 UTC on day 0, 72000 +
  // 28800 = 100800 seconds, which cuts down to 86400: in the town it is already day 1.
  const std::time_t today = (std::time(nullptr) + 8 * 3600) / 86400 * 86400;
  // Both sides are whole days, so the division is exact; a future date gives a negative number.
  return static_cast<int>((today - then) / 86400);
}

TEST_F(StandInWorld, FixtureDatesAreTheLastDaysNotTheDayTheyWereWritten) {
  sim.setScenario({{"v03_town", true}});
  const struct {
    const char* what;
    std::string stamp;
  } dated[] = {
      {"a built-in photo", data("/api/phone/album")["items"].back()["taken_at"]},
      {"a memory", data("/api/phone/memory/experiences")["items"][0]["occurred_at"]},
      {"the yard's cloth", data("/api/phone/v04/neighborhood")["courtyard"]["drying_rack"]["items"][0]["hung_at"]},
      {"a share", data("/api/phone/shares")["shares"][0]["updated_at"]},
      {"a slow letter's escrow", data("/api/phone/v03/ecology")["economy"]["partner_stipend_escrow"][0]["offered_at"]},
  };
  for (const auto& d : dated) {
    const int days = daysAgo(d.stamp);
    // Today (0), a future date and an unreadable one all fail here; the upper bound catches a
    // fixed date as it grows old.
    EXPECT_GE(days, 1) << d.what << " " << d.stamp;
    EXPECT_LE(days, 60) << d.what << " " << d.stamp;
  }
}

}  // namespace
}  // namespace velkin
