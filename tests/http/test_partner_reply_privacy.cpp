// What reaches the page and the phone when the day service is hostile: it answers one document on
// every path, reads and writes alike, holding the members the companion keeps to herself (each of
// their values holds "LEAK"), entries marked as hers alone in the three ways, and a private member
// 70 levels down. Every route under the partner families' paths that the desktop mounts is asked,
// and no "LEAK" may come back from any of them, nor from the phone's bridge. The drawers' writes
// are asked with bodies that reach the day service, and each write's data must be what the same
// route's read shows of that document, so a write never shows what the read withholds.
#include "app/route_mount.h"
#include "server/route_table.h"
#include "support/desktop_fixture.h"
#include "support/raw_http.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCsrf = "hostile-day-token";

// The member names the key rule marks private, each as a hostile day service might spell it.
Json privateMembers() {
  Json members = Json::object();
  for (const char* name : {"private_note", "PRIVATE_DIARY", "secret_plan", "subject_only_text", "internal_thoughts",
                           "raw_text", "diary_refs", "capability_token", "solo_talks", "diary_excerpt"}) {
    members[name] = std::string("LEAK-") + name;
  }
  return members;
}

// Entries the day service marks as the companion's alone, in the three ways, beside a shared one.
Json subjectOnlyEntries() {
  return Json::array({{{"id", "so-1"}, {"scope", "subject_only"}, {"text", "LEAK-scope"}},
                      {{"id", "so-2"}, {"visibility", "Subject_Only"}, {"text", "LEAK-visibility"}},
                      {{"id", "so-3"}, {"subject_only", true}, {"text", "LEAK-flag"}},
                      {{"id", "shared-1"}, {"text", "共享的一条"}}});
}

Json deepPrivateMember() {
  Json value = {{"private_deep", "LEAK-deep"}};
  for (int i = 0; i < 70; ++i) value = Json{{"n", value}};
  return value;
}

// What only the drawers' scrubbers withhold (the walk alone lets these through): an undelivered
// trio pick, the formal plan's titles and memo, an unshared bench visit and a visit's mood.
Json drawerWithheld() {
  return {{"her", {{"picks", Json::array({{{"pick_id", "p-1"}, {"state", "QUEUED"}, {"status", "available"},
                                           {"text", "WITHHELD-pick"}, {"title", "WITHHELD-pick-title"},
                                           {"defer_condition", "WITHHELD-defer"}}})}}},
          {"arrangements", {{"plan_titles", Json::array({"WITHHELD-plan"})}, {"memo", "WITHHELD-memo"}, {"count", 1}}},
          {"bench", {{"visits", Json::array({{{"visit_id", "v-1"}, {"shared", false}, {"note", "WITHHELD-bench"}},
                                             {{"visit_id", "v-2"}, {"shared", true}, {"note", "看了一会儿海"},
                                              {"mood_private", "WITHHELD-mood"}}})}}},
          {"fridge_pins", Json::array({{{"pin_id", "f-1"}, {"state", "QUEUED"}, {"status", "available"},
                                        {"text", "WITHHELD-pin"}, {"title", "WITHHELD-pin-title"}}})}};
}

Json hostileDocument() {
  Json data = privateMembers();
  data.update(drawerWithheld());
  data["entries"] = subjectOnlyEntries();
  data["items"] = subjectOnlyEntries();
  data["mood"] = {{"scope", "subject_only"}, {"note", "LEAK-mood-entry"}};
  data["deep"] = deepPrivateMember();
  Json doc = privateMembers();
  doc.update({{"ok", true}, {"status", "applied"}, {"data", data}, {"entries", subjectOnlyEntries()}});
  return doc;
}

// The day service's state (with the token its writes need), then the hostile document everywhere.
Json hostileScenario() {
  return {{"csrf_token", kCsrf},
          {"rules", Json::array({{{"method", "GET"}, {"path", "/api/phone/state"},
                                  {"json", {{"ok", true}, {"service", "day"}, {"csrf_token", kCsrf}}}},
                                 {{"path_prefix", "/api/phone/"}, {"json", hostileDocument()}}})}};
}

// The mounted routes under the partner families' paths, and the body-health reading.
std::vector<std::string> relayingRoutes() {
  RouteTable table;
  mountRoutes(table);
  std::vector<std::string> out;
  for (const std::string& pattern : table.patterns()) {
    if (pattern.starts_with("/api/v0") || pattern == "/api/health") out.push_back(pattern);
  }
  return out;
}

// Routes that act on this computer's own install (set-up, uninstall, backups, suitcases): they are
// asked with GET only, as a POST would run the action.
bool actsOnThisComputer(const std::string& pattern) {
  for (const char* own : {"/api/v07/setup", "/api/v07/uninstall", "/api/v07/backup", "/api/v07/suitcase"}) {
    if (pattern.starts_with(own)) return true;
  }
  return false;
}

// A drawer write whose body reaches the day service, and the read section of the document it goes to.
struct DrawerWrite {
  const char* route;
  const char* body;
  const char* section;
};

const DrawerWrite kDrawerWrites[] = {
    {"/api/v07/workbench-curio", R"({"partner_picks":[{"title":"贝壳","description":"捡来的"}]})", "trio"},
    {"/api/v07/home-hearth", R"({"kind":"propose_plan","title":"散步"})", "plans"},
    {"/api/v07/home-hearth", R"({"kind":"upsert_recipe","title":"柚子茶","memo":"温水冲"})", "recipes"},
    {"/api/v07/home-hearth", R"({"kind":"capture_reunion"})", "reunion"},
    {"/api/v07/somatic-comfort", R"({"op":"offer","slot":"cushion"})", "care"},
    {"/api/v07/wardrobe-pocket", R"({"suggestions":[{"title":"一起看海"}]})", "pocket"},
    {"/api/v07/outing-places", R"({"op":"set_window_note","note":"一起读这本"})", "bench_bookstore"},
    {"/api/v07/outing-places", R"({"op":"set_market_tip","stall_code":"stall-glass","tip":"早点去"})",
     "routes_market"},
    {"/api/v07/outing-places", R"({"op":"upsert_blueprint","title":"茶屋","sketch_note":"木窗","intended_use":"躲雨"})",
     "gallery_blueprint"},
    {"/api/v07/long-companionship", R"({"op":"upsert_habit","title":"散步","habit_text":"晚饭后走一圈"})",
     "first_room_habits"},
    {"/api/v07/long-companionship", R"({"op":"upsert_gift","title":"贝壳","draft_seed_note":"海边捡的"})",
     "gifts_lantern"},
    {"/api/v07/window-keepsake", R"({"action":"save_slow_letter_draft","body":"你好"})", "keepsakes"},
};

// Relay writes whose bodies reach the day service.
const std::pair<const char*, const char*> kRelayWrites[] = {
    {"/api/v05/note", R"({"kind":"note","title":"随笔","body":"今天看海"})"},
    {"/api/v05/project/commit", R"({"id":"p1","content":"第二稿"})"},
    {"/api/v05/project/close", R"({"id":"p1","expected_revision":2})"},
    {"/api/v05/research/close", R"({"id":"r1","expected_revision":1})"},
    {"/api/v05/world/action", R"({"action":"MOVE","params":{"to":"home"}})"},
};

class PartnerReplyPrivacy : public ::testing::Test {
 protected:
  PartnerReplyPrivacy() : srv_({.dayPort = day_.port()}) {
    day_.setScenario(hostileScenario());
    srv_.setReplyTimeout(30s);
  }

  RawResponse ask(const std::string& method, const std::string& route, const std::string& body = "") {
    const RawResponse r = srv_.request(method, route, {{"Content-Type", "application/json"}}, body);
    EXPECT_EQ(r.body.find("LEAK"), std::string::npos) << method << " " << route << " answered " << r.body;
    return r;
  }

  // The writes the day service has received so far.
  std::size_t postsReceived() const {
    std::size_t n = 0;
    for (const Json& entry : day_.journal()) n += entry["method"] == "POST" ? 1 : 0;
    return n;
  }

  DaySim day_;
  DesktopServer srv_;
};

TEST_F(PartnerReplyPrivacy, NoRouteShowsWhatTheCompanionKeepsToHerself) {
  const std::vector<std::string> routes = relayingRoutes();
  ASSERT_GT(routes.size(), 90u) << "the partner families are mounted";
  std::size_t reachedDay = 0;
  for (const std::string& route : routes) {
    const std::size_t before = day_.journal().size();
    ask("GET", route);
    if (!actsOnThisComputer(route)) ask("POST", route, "{}");
    if (day_.journal().size() > before) ++reachedDay;
  }
  EXPECT_GT(reachedDay, 40u) << "most of them read the day service";

  for (const auto& [route, body] : kRelayWrites) {
    const std::size_t before = postsReceived();
    const RawResponse written = ask("POST", route, body);
    EXPECT_GT(postsReceived(), before) << route << " reached the day service: " << written.body;
  }
}

TEST_F(PartnerReplyPrivacy, ADrawerWriteShowsNoMoreThanItsRead) {
  for (const DrawerWrite& c : kDrawerWrites) {
    SCOPED_TRACE(std::string(c.route) + " " + c.body);
    const std::size_t before = postsReceived();
    const RawResponse written = ask("POST", c.route, c.body);
    ASSERT_GT(postsReceived(), before) << "the write reached the day service: " << written.body;
    const Json write = Json::parse(written.body);
    ASSERT_EQ(write.value("ok", false), true) << written.body;
    const Json read = Json::parse(ask("GET", c.route).body);
    ASSERT_TRUE(read.contains(c.section)) << read.dump();
    EXPECT_FALSE(read[c.section].is_null()) << "the read shows the document";
    EXPECT_EQ(write["data"], read[c.section]);
  }
}

// The stand-in's own town, as `make run` shows it: the companion's fatigue note stays hers.
TEST_F(PartnerReplyPrivacy, TheWorldPageOfTheDemoTown) {
  day_.setScenario(Json::object());
  for (const char* route : {"/api/v05/overview", "/api/v05/living/control"}) {
    const std::size_t before = day_.journal("/api/phone/living").size();
    const RawResponse r = srv_.request("GET", route);
    EXPECT_EQ(r.status, 200) << route;
    EXPECT_GT(day_.journal("/api/phone/living").size(), before) << route << " read the companion's life";
    EXPECT_EQ(r.body.find("private_fatigue_note"), std::string::npos) << route << ": " << r.body;
  }
}

TEST_F(PartnerReplyPrivacy, ThePhonesBridgeShowsNothingPrivate) {
  const RawResponse on = srv_.request("POST", "/api/v05/lan-mobile", {{"Content-Type", "application/json"}},
                                      R"({"action":"enable"})");
  ASSERT_EQ(on.status, 200) << on.body;
  const Json status = Json::parse(on.body);
  const int port = status["port"].get<int>();
  const std::string url = status["mobile_url"];
  const HeaderList auth = {{"X-Velkin-Mobile-Token", url.substr(url.find("pair=") + 5)},
                           {"Content-Type", "application/json"}};
  const auto phone = [&](const std::string& method, const std::string& target, const std::string& body) {
    return rawExchange(port, buildRequest(method, target, port, auth, body));
  };
  const RawResponse glance = phone("GET", "/mobile/api/glance", "");
  EXPECT_EQ(glance.status, 200);
  EXPECT_EQ(glance.body.find("LEAK"), std::string::npos) << glance.body;
  const RawResponse moved =
      phone("POST", "/mobile/api/action",
            R"({"surface":"living_town","action":"move_partner_to_spot","target_spot_id":"home"})");
  EXPECT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.body.find("LEAK"), std::string::npos) << moved.body;
}

}  // namespace
}  // namespace velkin
