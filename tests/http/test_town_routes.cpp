// The town's routes over HTTP: a backend laid out by sim/layout, its day root initialised with the
// built-in world package, and the stand-in day service serving that day root's town. Settling runs
// the desktop's snippet on this machine against the stand-in travel and timeline modules.
#include "common/config_store.h"
#include "common/files.h"
#include "living/world/town_routes.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The day service's path, used to look up the journal. The tests themselves post to the desktop's
// /api/v05/world/action.
constexpr const char* kActions = "/api/phone/world/actions";

// A desktop and the stand-in day service of its laid-out day root.
class Town {
 public:
  Town() : Town(Json::object()) {}
  // The two servers need each other, so the order matters: the desktop lays out the backend first,
  // the day service opens the resulting day root, and only then can the desktop be told its port.
  // The scenario is in place before any request is made.
  explicit Town(const Json& scenario)
      : srv_({.layOutBackend = true}), day_(srv_.backend()["day_root"].get<std::string>()) {
    day_.setScenario(scenario);
    srv_.setDayPort(day_.port());
    // Generous because a single request may run several settling snippets, as a walk over more
    // than one hop does.
    srv_.setReplyTimeout(90s);
  }

  DesktopServer& srv() { return srv_; }
  DaySim& day() { return day_; }
  std::string dayRoot() const { return srv_.backend()["day_root"].get<std::string>(); }

  // The reply's status and JSON body.
  std::pair<int, Json> call(const std::string& method, const std::string& path, const Json& body = nullptr) {
    // A null body is sent as no body at all, while Json::object() is sent as "{}"; the bad-body
    // tests depend on the two being different.
    return srv_.requestJSON(method, path, body.is_null() ? "" : dumpJson(body));
  }
  Json post(const std::string& path, const Json& body) { return call("POST", path, body).second; }

  // The bodies the day service received on a path, in order.
  std::vector<Json> received(const std::string& path) const {
    std::vector<Json> bodies;
    // Parses each body without a check for empty text, on which Json::parse throws, so use it for
    // paths that receive posts.
    for (const Json& e : day_.journal(path)) bodies.push_back(Json::parse(e["body"].get<std::string>()));
    return bodies;
  }

  // Reads the file afresh on each call, so a test sees the revision as saved on disk and not as
  // some reply reports it.
  Json timeline() const {
    return Json::parse(readFile(dayRoot() + "/one-day/world-home/timeline.json").bytes);
  }

 private:
  // Must come before day_, whose initializer takes the day root from this server's backend.
  DesktopServer srv_;
  DaySim day_;
};

// Checks the shape of a key whose tail varies. For "desk-use" (8 characters) the key must be
// longer than 28, which leaves at least 20 after the dash. "desk-world" also accepts keys starting
// "desk-world-hop-", so the longer prefixes are the stricter check. A missing key reads as empty
// and fails.
bool keyHasPrefix(const Json& body, const std::string& prefix) {
  const std::string key = body.value("operation_key", "");
  return key.rfind(prefix + "-", 0) == 0 && key.size() > prefix.size() + 20;
}

// Builds the scenario's world_start. Tests that leave it out begin in the bedroom at home.
Json worldStart(const char* place, const char* area, const char* pose = "standing") {
  return {{"place_id", place}, {"area_id", area}, {"pose", pose}};
}

// ---- overview ----

TEST(TownOverview, DayServiceDown) {
  Town town;
  // Stopped only after construction, so the desktop still has a port configured and must report it
  // although nobody answers there.
  town.day().stop();
  const auto [status, reply] = town.call("GET", "/api/v05/overview");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["day_online"], false);
  EXPECT_EQ(reply["day_port"], town.day().port());
  EXPECT_EQ(reply["world_meta"]["name"], standInWorld()["town"]["name"]);
  for (const char* key : {"available", "editor_online", "editor_port"}) EXPECT_TRUE(reply.contains(key)) << key;
  // The seven are ok, day_online, day_port, world_meta, available, editor_online and editor_port.
  // An exact count shows that no empty placeholders are added for the day service's documents.
  EXPECT_EQ(reply.size(), 7u);
  EXPECT_TRUE(town.day().journal().empty());
}

// One slow and one failing document must not spoil the rest: memory is delayed by 4,800 ms against
// its limit of 4 s and drops out, while album keeps its own error body.
TEST(TownOverview, ThirteenDocumentsEachUnderItsOwnLimit) {
  Town town(Json{{"rules",
              {{{"path", "/api/phone/living"}, {"json", {{"ok", true}, {"data", {{"paused", false}}}}}},
               {{"path", "/api/phone/memory"}, {"delay_ms", 4800}, {"json", {{"ok", true}}}},
               {{"path", "/api/phone/album"}, {"status", 500}, {"json", {{"ok", false}, {"reason", "album down"}}}}}}});
  // Changes a copy and puts the whole configuration back, so the day service's port and the day
  // root survive. Port 0 keeps the result from depending on an editor that happens to run on this
  // machine.
  Config cfg = town.srv().desk().config().current();
  cfg.editorPort = 0;
  town.srv().desk().config().replace(cfg);

  const auto [status, reply] = town.call("GET", "/api/v05/overview");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["day_online"], true);
  EXPECT_EQ(reply["available"], true);
  EXPECT_EQ(reply["editor_online"], false);
  EXPECT_EQ(reply["editor_port"], 0);
  for (const char* key : {"living", "world", "wallet", "shop", "store", "inventory", "notes", "projects", "timeline",
                          "arrangements"}) {
    EXPECT_EQ(reply[key]["ok"], true) << key;
  }
  EXPECT_FALSE(reply.contains("memory"));  // past its 4 s
  EXPECT_EQ(reply["album"]["reason"], "album down");
  EXPECT_EQ(reply["reading"]["reason_code"], "READING_UNBOUND") << "no material is bound yet";
  EXPECT_EQ(reply["world"]["data"]["location"]["place_id"], "home");
  // Seven general members plus twelve documents: the ten in the loop, album and reading. The
  // thirteenth, memory, is absent and not present as null.
  EXPECT_EQ(reply.size(), 7u + 12u);
}

// ---- world package ----

TEST(TownWorldPackage, BundleOfTheActivePackage) {
  Town town;
  // Both methods must give the same bundle, so all the checks run for each.
  for (const char* method : {"GET", "POST"}) {
    const auto [status, bundle] = town.call(method, "/api/v05/world-package");
    EXPECT_EQ(status, 200) << method;
    EXPECT_EQ(bundle["ok"], true);
    EXPECT_EQ(bundle["world"]["world_id"], "wuting");
    EXPECT_EQ(bundle["navigation"]["cafe"]["x"], 70);
    const Json& plans = bundle["floorplans"];
    // Each plan is listed under its place id and under its Chinese name, with equal content.
    EXPECT_EQ(plans["home"], plans["家"]);
    EXPECT_EQ(plans["cafe"], plans["咖啡馆"]);
    EXPECT_NE(plans["cafe"].get<std::string>().find(R"~(<rect class="counter" x="10")~"), std::string::npos);
    const std::string hostile = plans["可疑的房间"].get<std::string>();
    // These are plain substring searches over the whole drawing, so a leftover in a tag, an
    // attribute or a value fails alike.
    for (const char* gone : {"script", "onload", "onclick", "href", "evil", "<a", "image", "url(http"}) {
      EXPECT_EQ(hostile.find(gone), std::string::npos) << gone;
    }
    // A reference to a fragment of the same drawing has to survive the cleaning that removes
    // url(http. The raw string needs its ~ delimiter because the text itself contains a
    // parenthesis followed by a quote.
    EXPECT_NE(hostile.find(R"~(stroke="url(#ok)")~"), std::string::npos);
  }
}

// ---- shop and items ----

TEST(TownShop, PurchasesAndItemUse) {
  // Starts in the store because a purchase on the store channel is refused elsewhere, as the next
  // test shows.
  Town town(Json{{"world_start", worldStart("store", "")}});
  const Json bought = town.post("/api/v05/shop/buy", {{"channel", " Store "}, {"catalog_item_id", " onigiri "},
                                                       {"item_name", "我的\r\n饭团  特别\t版"}});
  EXPECT_EQ(bought["ok"], true);
  // Fifty characters go in and forty are expected to be sent on.
  town.post("/api/v05/shop/buy", {{"channel", "store"}, {"catalog_item_id", "notebook"}, {"item_name", std::string(50, 'n')}});
  town.post("/api/v05/shop/buy", {{"channel", "shop"}, {"catalog_item_id", "tea"}, {"item_name", "x"}});
  // Without a channel the purchase goes the same way as "shop", so both end up in the second list
  // below. Neither passes on the custom name, which is a matter for the store channel alone.
  town.post("/api/v05/shop/buy", {{"catalog_item_id", "umbrella"}, {"item_name", "y"}});

  const auto store = town.received("/api/phone/store/purchases");
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(store[0]["catalog_item_id"], "onigiri");
  // The line break vanishes without leaving a space, the double space shrinks to one and the tab
  // turns into a space.
  EXPECT_EQ(store[0]["item_name"], "我的饭团 特别 版");
  EXPECT_TRUE(keyHasPrefix(store[0], "desk-store"));
  EXPECT_EQ(store[1]["item_name"], std::string(40, 'n'));
  const auto shop = town.received("/api/phone/purchases");
  ASSERT_EQ(shop.size(), 2u);
  for (const Json& body : shop) {
    EXPECT_FALSE(body.contains("item_name"));
    EXPECT_TRUE(keyHasPrefix(body, "desk-shop"));
  }

  const std::string item = bought["data"]["item"]["item_instance_id"];
  const Json used = town.post("/api/v05/item/use", {{"item_instance_id", " " + item + " "}});
  EXPECT_EQ(used["ok"], true);
  const auto uses = town.received("/api/phone/items/use");
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0]["item_instance_id"], item);
  EXPECT_TRUE(keyHasPrefix(uses[0], "desk-use"));
  // The first use consumed the item, so repeating it is refused. This comes after the journal
  // count, which expects a single use.
  EXPECT_EQ(town.post("/api/v05/item/use", {{"item_instance_id", item}})["reason_code"], "ITEM_NOT_FOUND");
}

// Separates three kinds of refusal: those made by the day service's rules, those the desktop makes
// for a missing id, and malformed requests that get 400 before their content matters.
TEST(TownShop, RefusalsAndBadRequests) {
  Town town;  // at home, away from the store
  EXPECT_EQ(town.post("/api/v05/shop/buy", {{"channel", "store"}, {"catalog_item_id", "onigiri"}})["reason_code"],
            "STORE_LOCATION_REQUIRED");
  EXPECT_EQ(town.post("/api/v05/shop/buy", {{"catalog_item_id", "  "}}),
            Json({{"ok", false}, {"reason", "缺少商品 ID"}}));
  EXPECT_EQ(town.post("/api/v05/item/use", Json::object()), Json({{"ok", false}, {"reason", "缺少物品实例 ID"}}));

  const Json badJSON{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  // The filler alone is as long as the cap, so the text around it pushes the body over.
  const std::string overCap = R"({"catalog_item_id": ")" + std::string(kTownBodyCap, 'a') + R"("})";
  for (const char* path : {"/api/v05/shop/buy", "/api/v05/item/use", "/api/v05/world/action"}) {
    // One body serves all three routes: it gives channel, item_instance_id and action as numbers,
    // so each route finds a member of its own with the wrong type.
    for (const std::string& body : {std::string(""), std::string("[1]"), std::string(R"~({"channel": 1, "item_instance_id": 2, "action": 3})~"),
                                    std::string("{} {}"), overCap}) {
      const RawResponse r = town.srv().request("POST", path, {{"Content-Type", "application/json"}}, body);
      EXPECT_EQ(r.status, 400) << path << " " << body.substr(0, 40);
      EXPECT_EQ(parseJson(r.body).value(), badJSON) << path;
    }
    const auto [status, reply] = town.call("GET", path);
    EXPECT_EQ(status, 405);
    EXPECT_EQ(reply, Json({{"ok", false}}));
  }
  // The params member must be an object; a string there is a bad request even though the action is
  // a known one.
  EXPECT_EQ(town.call("POST", "/api/v05/world/action", {{"action", "MOVE"}, {"params", "x"}}).first, 400);

  town.day().stop();
  const Json down = town.post("/api/v05/item/use", {{"item_instance_id", "it-1"}});
  EXPECT_EQ(down["ok"], false);
  // Zero stands for no HTTP answer at all, which keeps a dead service apart from one that replied
  // with an error status.
  EXPECT_EQ(down["http_status"], 0);
  EXPECT_FALSE(down["reason"].get<std::string>().empty());
}

// ---- world actions ----

struct PostedAction {
  const char* action;
  Json params;
  const char* keyPrefix;
};

// Order, count and complete params all have to match. The assertion on the size leaves this helper
// before the loop could index past the end of the shorter list; the calling test continues.
void expectPosted(const std::vector<Json>& got, const std::vector<PostedAction>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i]["action"], want[i].action) << what << " #" << i;
    EXPECT_EQ(got[i]["params"], want[i].params) << what << " #" << i;
    EXPECT_TRUE(keyHasPrefix(got[i], want[i].keyPrefix)) << what << " #" << i << " " << got[i]["operation_key"];
  }
}

Json dest(const char* id) { return {{"destination_location_id", id}}; }

// Names are trimmed and matched without regard to case, so "move" is sent as MOVE, but a refusal
// quotes the name in the caller's spelling with only the outer spaces gone.
TEST(TownWorldActions, ForwardingAndNames) {
  Town town(Json{{"world_start", worldStart("home", "living")}});
  EXPECT_EQ(town.post("/api/v05/world/action", {{"action", "Day_Start"}}),
            Json({{"ok", false}, {"reason", "不支持的世界动作：Day_Start"}}));
  EXPECT_EQ(town.post("/api/v05/world/action", {{"action", " jump "}})["reason"], "不支持的世界动作：jump");
  const Json moved = town.post("/api/v05/world/action", {{"action", "move"}, {"params", {{"to", " street "}}}});
  EXPECT_EQ(moved["ok"], true);
  EXPECT_EQ(moved["data"]["travel"]["to"], "street");
  town.post("/api/v05/world/action", {{"action", "rest"}});
  // The caller's params are kept as they came, spaces included, and the trimmed target is added as
  // destination_location_id. An action without params is sent with an empty object.
  expectPosted(town.received(kActions),
               {{"MOVE", {{"to", " street "}, {"destination_location_id", "street"}}, "desk-world"},
                {"REST", Json::object(), "desk-world"}},
               "forwarded");
}

TEST(TownWorldActions, AlreadyHerePostsNothing) {
  Town town(Json{{"world_start", worldStart("home", "living")}});
  // Naming just the place is enough: "home" counts as reached from the living room, as does the
  // exact "home/living". The target is given here as place_id and multi_hop as the string "1",
  // which covers further accepted spellings.
  for (const char* destination : {"home", "home/living"}) {
    const Json reply = town.post("/api/v05/world/action",
                                 {{"action", "MOVE"}, {"params", {{"place_id", destination}, {"multi_hop", "1"}}}});
    EXPECT_EQ(reply["ok"], true) << destination;
    EXPECT_EQ(reply["already_here"], true) << destination;
    EXPECT_EQ(reply["data"]["location"]["area_id"], "living");
  }
  EXPECT_TRUE(town.received(kActions).empty());
}

// Looks only at how a walk begins. Every case ends in the day service's refusal, and that refusal
// must come back to the caller as the reply.
TEST(TownWorldActions, FirstHopByRouteShapeAndRefusedHop) {
  struct Case {
    const char* what;
    Json start;
    Json route;  // the café's route the day service offers
    std::vector<PostedAction> posted;
  };
  // Both possible first hops are refused, so the walk stops there and the journal shows which one
  // was chosen. The step to the living room is not on the list and still succeeds.
  const Json refusedEverywhere = Json::array({"street", "cafe"});
  // From the bedroom a step to the living room has to come first, with its own key prefix; from
  // the entrance or the living room none is needed. A route that lists the starting place skips
  // it, so home, street, cafe begins with street. With no route at all the target itself is tried.
  const Case cases[] = {
      {"through a middle place, from the bedroom", worldStart("home", "bedroom"), Json::array({"street", "cafe"}),
       {{"MOVE", dest("home/living"), "desk-world-pre"}, {"MOVE", dest("street"), "desk-world-hop"}}},
      {"route starting at home, from the entrance", worldStart("home", "genkan"),
       Json::array({"home", "street", "cafe"}), {{"MOVE", dest("street"), "desk-world-hop"}}},
      {"no route, from the living room", worldStart("home", "living"), nullptr,
       {{"MOVE", dest("cafe"), "desk-world-hop"}}},
  };
  for (const Case& c : cases) {
    Town town(Json{{"world_start", c.start},
               {"world_routes", {{"cafe", c.route}}},
               {"refuse_moves_to", refusedEverywhere}});
    const Json reply = town.post("/api/v05/world/action",
                                 {{"action", "MOVE"}, {"params", {{"destination", "cafe"}, {"multi_hop", true}}}});
    EXPECT_EQ(reply["ok"], false) << c.what;
    EXPECT_EQ(reply["reason_code"], "ROUTE_BLOCKED") << c.what;
    expectPosted(town.received(kActions), c.posted, c.what);
  }
}

// One request covers the whole way: bedroom to living room, then street, then café. Each walk has
// to be settled before the next hop, so the reply shows travel already finished.
TEST(TownWorldActions, MultiHopWalkReachesTheCafeThroughSettling) {
  Town town;  // in the bedroom at home
  const Json reply = town.post("/api/v05/world/action",
                               {{"action", "MOVE"}, {"params", {{"destination_location_id", "cafe"}, {"multi_hop", "true"}}}});
  EXPECT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["data"]["location"]["place_id"], "cafe");
  EXPECT_EQ(reply["data"]["travel"]["active"], false);
  expectPosted(town.received(kActions),
               {{"MOVE", dest("home/living"), "desk-world-pre"},
                {"MOVE", dest("street"), "desk-world-hop"},
                {"MOVE", dest("cafe"), "desk-world-hop"}},
               "walk");
  // Two walks started and two settled, each a timeline save with the next revision.
  EXPECT_EQ(town.timeline()["revision"], 4);
}

TEST(TownWorldActions, BlankDayRootEndsOnAHopStillWalking) {
  Town town(Json{{"world_start", worldStart("home", "genkan")}});
  Config cfg = town.srv().desk().config().current();
  // Only the desktop's configuration is blanked. Town::dayRoot() reads the laid-out backend, so
  // the timeline can still be checked below.
  cfg.dayRoot = " ";
  town.srv().desk().config().replace(cfg);
  const Json reply =
      town.post("/api/v05/world/action", {{"action", "MOVE"}, {"params", {{"to", "cafe"}, {"multi_hop", true}}}});
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["data"]["travel"]["active"], true);
  EXPECT_EQ(reply["data"]["travel"]["to"], "street");
  // The hop to the café is not posted while the walk to the street is unfinished, so the caller
  // gets that walk's state with ok true.
  EXPECT_EQ(town.received(kActions).size(), 1u);
  EXPECT_EQ(town.timeline()["revision"], 1);  // the walk's start only: nothing settled it
}

// Asking for the pose already held changes nothing by itself. With a facing, the desktop goes on
// to stand up and sit down again facing east, giving three posts under three key prefixes; without
// one, the answer is returned after a single post.
TEST(TownWorldActions, PosePivot) {
  struct Case {
    const char* what;
    Json params;
    std::vector<PostedAction> posted;
    Json wantCode;
  };
  const Case cases[] = {
      {"with a facing",
       {{"pose", "seated"}, {"orientation", "east"}},
       {{"POSE", {{"pose", "seated"}, {"orientation", "east"}}, "desk-world"},
        {"POSE", {{"pose", "standing"}}, "desk-world-piv"},
        {"POSE", {{"pose", "seated"}, {"orientation", "east"}}, "desk-world-ori"}},
       nullptr},
      {"without a facing", {{"pose", "seated"}}, {{"POSE", {{"pose", "seated"}}, "desk-world"}}, "already_in_pose"},
  };
  for (const Case& c : cases) {
    Town town(Json{{"world_start", worldStart("home", "living", "seated")}});
    const Json reply = town.post("/api/v05/world/action", {{"action", "POSE"}, {"params", c.params}});
    // A missing reason_code reads as null, so a null wantCode means that the reply must not carry
    // the already_in_pose code left over from the first post.
    EXPECT_EQ(reply.value("reason_code", Json()), c.wantCode) << c.what;
    expectPosted(town.received(kActions), c.posted, c.what);
    if (c.wantCode.is_null()) {
      EXPECT_EQ(reply["data"]["pose"], "seated");
      EXPECT_EQ(reply["data"]["orientation"], "east");
    }
  }
}

}  // namespace
}  // namespace velkin
