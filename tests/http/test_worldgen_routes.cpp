// /api/v07/worldgen (= /api/v07/world/generate) over HTTP on a backend laid out by sim/layout:
// listing the installed towns with the active one, generating towns on the stand-in world
// generator, and switching into a new town at once.
#include "common/files.h"
#include "support/town_backend.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The same handler also answers /api/v07/world/generate, which the first test checks; the other
// tests go through this path alone.
constexpr const char* kRoute = "/api/v07/worldgen";
constexpr const char* kBadSlug = "小镇英文代号仅支持小写字母、数字、下划线或连字符（2至40位）";

// Slugs in the order of the reply, so that comparing the result checks the listing's order as well
// as its content.
std::vector<std::string> slugs(const Json& listing) {
  std::vector<std::string> found;
  for (const Json& w : listing["worlds"]) found.push_back(w["slug"]);
  return found;
}

// The reference points into the listing passed in, so that must be a named object that outlives
// the use. An absent slug throws, which fails the test at the lookup instead of at a later
// comparison.
const Json& entry(const Json& listing, const std::string& slug) {
  for (const Json& w : listing["worlds"]) {
    if (w["slug"] == slug) return w;
  }
  throw std::runtime_error("no entry " + slug);
}

// GoogleTest builds a new fixture, and so a new TownBackend, for each TEST_F. The exact lists and
// counts below rely on that, as towns generated in one test must not show up in another.
class WorldgenTest : public ::testing::Test {
 protected:
  Json generate(const Json& body) { return town.post(kRoute, body); }
  TownBackend town;
};

TEST_F(WorldgenTest, ListsTheBuiltInTownsWithoutAUserFolder) {
  const Json listing = town.get(kRoute);
  EXPECT_EQ(listing["ok"], true);
  EXPECT_EQ(listing["active_world"], "wuting");
  EXPECT_EQ(slugs(listing), (std::vector<std::string>{"qinghe", "wuting"}));
  // The whole object is compared, so a member added to the entry breaks this check. It also fixes
  // the doubled members: preset, theme and template agree, as do locations and places_count.
  EXPECT_EQ(entry(listing, "qinghe"),
            (Json{{"slug", "qinghe"}, {"world_id", "qinghe"}, {"name", "青禾镇"},
                  {"region", "河谷里的小镇，稻田一直铺到山脚。"}, {"preset", "rural_farming"},
                  {"theme", "rural_farming"}, {"template", "rural_farming"}, {"seed", 20240611},
                  {"locations", 4}, {"places_count", 4}, {"builtin", true}, {"active", false},
                  {"preset_cn", "田园村落"}, {"theme_cn", "田园村落"}}));
  const Json& wuting = entry(listing, "wuting");
  EXPECT_EQ(wuting["preset"], "coastal_town");  // no theme of its own
  EXPECT_EQ(wuting["region"], "海边的小镇，清晨常有雾。");
  // The seed is a number for qinghe and null here, so a reader of the listing has to accept both.
  EXPECT_TRUE(wuting["seed"].is_null());
  EXPECT_EQ(wuting["active"], true);
  EXPECT_EQ(town.get("/api/v07/world/generate"), listing);
}

TEST_F(WorldgenTest, UserPackagesReplaceBuiltInsInPlaceAndUnreadableOnesAreSkipped) {
  // This package spells its members id, title and archetype, where others use world_id and name.
  // The checks below expect them to arrive as world_id, name and preset.
  town.addUserPackage("qinghe", {{"id", "qh"}, {"title", "自己的青禾"}, {"archetype", "mountain_town"}});
  town.addUserPackage("aaa", {{"name", "甲"}});  // no topology: 0 places
  ASSERT_TRUE(makeDirs(town.userPackage("broken")).ok());
  ASSERT_TRUE(writeFileAtomic(joinPath(town.userPackage("broken"), "world.json"), "{not json").ok());
  ASSERT_TRUE(makeDirs(town.userPackage("empty")).ok());  // no world.json: not a package

  const Json listing = town.get(kRoute);
  // A user package with a built-in's slug takes over that entry's position. Other user packages
  // follow the built-ins, so "aaa" comes last although it sorts first.
  EXPECT_EQ(slugs(listing), (std::vector<std::string>{"qinghe", "wuting", "aaa"}));
  const Json& mine = entry(listing, "qinghe");
  EXPECT_EQ(mine["builtin"], false);
  EXPECT_EQ(mine["world_id"], "qh");
  EXPECT_EQ(mine["name"], "自己的青禾");
  EXPECT_EQ(mine["preset_cn"], "山间温泉镇");
  EXPECT_EQ(mine["places_count"], 0);
  EXPECT_EQ(entry(listing, "aaa")["locations"], 0);
}

TEST_F(WorldgenTest, FindsTheActiveTownThroughItsFallbacks) {
  town.addUserPackage("aaa", {{"world_id", "aaa-id"}, {"name", "甲镇"}});
  struct Case {
    const char* name;
    const char* file;  // in the day root
    Json doc;
    const char* active;
  };
  // Each row plants a single file in the day root and names the town it must lead to. The managed
  // path counts by its last folder, trailing slash or not: "/x/worlds/aaa/" gives "aaa".
  // "world-package" is the name of the day root's copy and never the slug of a town, so the rows
  // that use it must resolve to something else.
  const Case cases[] = {
      {"record", "velkin-active-world.json", {{"slug", "qinghe"}}, "qinghe"},
      {"record names the package copy", "velkin-active-world.json", {{"slug", "world-package"}}, "wuting"},
      {"managed package path", "velkin-day-managed.json", {{"world_package", "/x/worlds/aaa/"}}, "aaa"},
      {"instance world id", "instance.json", {{"world_package", "world-package"}, {"world_id", "aaa-id"}}, "aaa"},
      {"a name", "instance.json", {{"world_id", "甲镇"}}, "aaa"},
      {"the world copy", "world-package/world.json", {{"title", "青禾镇"}}, "qinghe"},
      {"nothing known", "instance.json", {{"world_id", "elsewhere"}}, "wuting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = joinPath(town.dayRoot(), c.file);
    writeJsonFile(path, c.doc);
    EXPECT_EQ(town.get(kRoute)["active_world"], c.active);
    // Removing the file keeps one row's hint from answering for the next. It also means that the
    // last row runs without the world copy that the row before it wrote and deleted.
    ASSERT_TRUE(removeFile(path).ok());
  }
}

TEST_F(WorldgenTest, GeneratesTownsAsTheRequestAsks) {
  const Json plain = generate(Json::object());
  ASSERT_EQ(plain["ok"], true) << plain.dump();
  const std::int64_t seed = plain["seed"];
  // Without a seed in the request the backend draws one, so only its range can be checked. The
  // slug is then built from the template and that seed, as in "procedural_" plus the number.
  EXPECT_GE(seed, 1000);
  EXPECT_LE(seed, 999998);
  EXPECT_EQ(plain["slug"], "procedural_" + std::to_string(seed));
  EXPECT_EQ(plain["preset"], "procedural");
  EXPECT_EQ(plain["preset_cn"], "全随机专属小镇");
  EXPECT_EQ(plain["builtin"], false);
  EXPECT_EQ(plain["switched"], false);
  EXPECT_EQ(plain["output_dir"], town.userPackage(plain["slug"]));
  EXPECT_TRUE(fileExists(joinPath(town.userPackage(plain["slug"]), "world.json")));

  // Thirty characters of three bytes each in UTF-8. The expected name keeps 24 of them, so the cut
  // counts characters and not bytes.
  const std::string name30 = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
  // Letters, digits and the two marks make 38 characters, so the first 40 end in "ab". An overlong
  // slug is shortened to that, while one that is too short or has a blank is refused.
  const std::string slug45 = "abcdefghijklmnopqrstuvwxyz0123456789_-abcdef";
  struct Case {
    const char* what;
    Json body;
    Json expect;  // members the reply must have
  };
  // The rows share one backend and their order matters: the second regenerates the coastal_town_7
  // made by the first. Case is handled by member: "Wuting" is lowered and then refused as a
  // built-in, " Dance " is trimmed and lowered, but the template "Coastal_Town" is refused as it
  // stands.
  const Case cases[] = {
      {"theme wins over preset", {{"theme", "coastal_town"}, {"preset", "mountain_town"}, {"seed", 7}},
       {{"ok", true}, {"slug", "coastal_town_7"}, {"preset", "coastal_town"}, {"seed", 7}, {"theme_cn", "海滨小镇"}}},
      {"the same slug again regenerates in place", {{"template", "coastal_town"}, {"seed", 7}, {"name", "新名字"}},
       {{"ok", true}, {"slug", "coastal_town_7"}, {"name", "新名字"}}},
      {"a long name is cut", {{"preset", "mountain_town"}, {"seed", 8}, {"name", name30}},
       {{"ok", true}, {"name", "一二三四五六七八九十一二三四五六七八九十一二三四"}}},
      {"a long slug is cut", {{"slug", slug45 + "x"}, {"seed", 9}},
       {{"ok", true}, {"slug", slug45.substr(0, 40)}}},
      {"a seed below 1 is chosen", {{"slug", "low-seed"}, {"seed", -5}}, {{"ok", true}, {"slug", "low-seed"}}},
      {"capital template", {{"theme", "Coastal_Town"}}, {{"ok", false}, {"reason", "请选择有效的小镇风格模板"}}},
      {"unknown template", {{"template", "desert"}}, {{"ok", false}, {"reason", "请选择有效的小镇风格模板"}}},
      {"a built-in slug", {{"slug", "Wuting"}}, {{"ok", false}, {"reason", "不能覆盖内置小镇「wuting」，请换一个英文代号"}}},
      {"the package copy's name", {{"slug", "world-package"}}, {{"ok", false}, {"reason", kBadSlug}}},
      {"a blank in the slug", {{"slug", "my town"}}, {{"ok", false}, {"reason", kBadSlug}}},
      {"a one-letter slug", {{"slug", "a"}}, {{"ok", false}, {"reason", kBadSlug}}},
      {"another action", {{"action", " Dance "}}, {{"ok", false}, {"reason", "不支持的小镇操作：dance"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json reply = generate(c.body);
    // Only the members a row lists are compared, so rows can leave out what they don't decide,
    // such as the drawn seed.
    for (const auto& [key, value] : c.expect.items()) EXPECT_EQ(reply[key], value) << key << " in " << reply.dump();
  }
  EXPECT_GE(generate({{"slug", "low-seed-2"}, {"seed", 0}})["seed"].get<std::int64_t>(), 1000);
  // The six are the procedural one, coastal_town_7 (made twice, listed once), mountain_town_8, the
  // shortened slug, low-seed and low-seed-2. Refused requests must leave nothing behind, or this
  // count grows.
  EXPECT_EQ(town.get(kRoute)["worlds"].size(), 2u + 6u);  // the built-ins and six generated towns
}

TEST_F(WorldgenTest, RefusesBadBodiesAndMethods) {
  struct Case {
    const char* what;
    std::string body;
  };
  // The last body is well-formed JSON of 32780 bytes, 32768 of them the name. A long name alone is
  // merely cut, so it is the size of the body that gets it refused.
  const Case cases[] = {
      {"empty", ""},
      {"blank", "  \n"},
      {"an array", "[]"},
      {"two objects", "{}{}"},
      {"a mistyped seed", R"({"seed": "7"})"},
      {"over the cap", "{\"name\": \"" + std::string(32768, 'x') + "\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sent as raw text, since generate() takes a Json value and could not carry an empty or broken
    // body.
    const RawResponse r = town.server().request("POST", kRoute, {{"Content-Type", "application/json"}}, c.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(Json::parse(r.body), (Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}));
  }
  const RawResponse put = town.server().request("PUT", kRoute, {{"Content-Type", "application/json"}}, "{}");
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(Json::parse(put.body), (Json{{"ok", false}}));
}

TEST_F(WorldgenTest, SwitchesIntoANewTownAtOnceOrWarns) {
  // The day service has to be running first, as the switch is expected to leave it online in the
  // new town.
  town.startDay();
  const Json moved = generate({{"theme", "coastal_town"}, {"seed", 11}, {"switch_now", true}});
  EXPECT_EQ(moved["ok"], true) << moved.dump();
  EXPECT_EQ(moved["switched"], true);
  EXPECT_EQ(moved["active_world"], "coastal_town_11");
  EXPECT_EQ(moved["day_online"], true);
  EXPECT_EQ(moved["editor_reloaded"], false);
  EXPECT_EQ(town.dayWorld(), "coastal_town_11");
  EXPECT_EQ(town.get(kRoute)["active_world"], "coastal_town_11");

  // Makes the init step of the next new day root exit with 4, so the town is generated but the
  // switch into it fails.
  town.scriptNewDayRoots({{"init", {{"exit", 4}}}});
  const Json warned = generate({{"theme", "mountain_town"}, {"seed", 12}, {"switch_now", true}});
  // A failed switch doesn't undo the generation: ok stays true, switched is false and the cause
  // goes into switch_warning. The checks after this one make sure that the day still runs in the
  // former town and that the new package stays on disk.
  EXPECT_EQ(warned["ok"], true) << warned.dump();
  EXPECT_EQ(warned["switched"], false);
  EXPECT_EQ(warned["switch_warning"], "初始化新小镇存档失败：init failed (scripted)");
  EXPECT_FALSE(warned.contains("active_world"));
  EXPECT_EQ(town.dayWorld(), "coastal_town_11");
  EXPECT_TRUE(town.dayOnline());
  EXPECT_TRUE(fileExists(joinPath(town.userPackage("mountain_town_12"), "world.json")));
}

}  // namespace
}  // namespace velkin
