// The world editor launcher and the companion's web page over HTTP on a backend laid out by
// sim/layout, with the stand-in editor (components/world-editor/server.py) on the test's own
// editor port: start, the check that the running editor shows the active world, the restart that
// ends only the editor on that port, the browser, and the editor following a town switch.
#include "common/files.h"
#include "common/loopback_http.h"
#include "living/runtime/day_runtime.h"
#include "living/world/world_editor.h"
#include "support/sim_fixture.h"
#include "support/town_backend.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Posts to the two page-opening routes of a running backend and judges the outcome by the JSON
// reply, the addresses recorded for the browser and the pids of the editor processes. The editor
// tests start the day first, open an editor, then change what it reports through its scenario file
// or a town switch and ask again. An unchanged pid means the editor was left alone, a new one
// means it was restarted. The last suite needs no backend and calls the matching function
// directly.
constexpr const char* kEditorRoute = "/api/v05/world-editor/open";
constexpr const char* kCompanionRoute = "/api/v05/companion-web/open";

// Addresses handed to the browser, from any thread.
class BrowserCalls {
 public:
  // The returned function keeps a pointer to this object, so the object must outlive whatever
  // holds the function.
  std::function<void(const std::string&)> fn() {
    return [this](const std::string& url) {
      std::lock_guard lock(mu_);
      urls_.push_back(url);
    };
  }
  // Returns a copy taken under the lock, so a test can compare it while another thread may still
  // be adding an address.
  std::vector<std::string> urls() {
    std::lock_guard lock(mu_);
    return urls_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> urls_;
};

// The HTTP status is not looked at. A body that does not parse yields a null Json, so a caller's
// comparison with an expected value fails instead of the helper stopping the test.
Json getJson(const std::string& url) {
  LoopbackRequest request;
  request.url = url;
  request.timeout = 2s;
  const LoopbackReply reply = loopbackExchange(request);
  const Result<Json> doc = parseJson(reply.body);
  return doc.ok() ? *doc : Json();
}

class WorldEditorTest : public ::testing::Test {
 protected:
  WorldEditorTest() : town(TownBackend::Options{.openBrowser = browser.fn()}) {}
  // Shared by the process searches, where the character after the port matters. With port 4567,
  // editors() looks for "--port 4567 " and its closing space keeps "--port 45671" out.
  std::string portArg() { return "--port " + std::to_string(town.editorPort()); }
  // The editors serving this test's port (the launcher puts --data-dir after the port).
  std::vector<pid_t> editors() { return processesWithCommandLine("world-editor/server.py " + portArg() + " "); }
  // Polls because a process may take a moment to leave the process list. Returns false if an
  // editor is still there after 10 seconds.
  bool editorsGone() {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!editors().empty()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  Json bootstrap() { return getJson(editorAddress(town.editorPort()) + "api/bootstrap"); }
  std::string editorScenario() const { return joinPath(town.parent(), ".velkin-world-editor/scenario.json"); }

  // Must stay declared before town: members are built in this order and destroyed in reverse, so
  // the recorder exists when its function is passed to the backend and is still there while the
  // backend shuts down.
  BrowserCalls browser;
  TownBackend town;
};

TEST_F(WorldEditorTest, OpensTheEditorForTheActiveTownAndTheBrowserOnlyWhenAsked) {
  town.startDay();
  const std::string url = editorAddress(town.editorPort());
  const Json opened = town.post(kEditorRoute, {{"open_browser", false}});
  // Compares the whole object, so an extra or missing key fails as well as a wrong value.
  EXPECT_EQ(opened, (Json{{"ok", true}, {"url", url}, {"port", town.editorPort()}}));
  EXPECT_TRUE(browser.urls().empty());
  ASSERT_EQ(editors().size(), 1u);
  EXPECT_EQ(bootstrap()["active_world_id"], "wuting");
  // It runs in a session of its own with the town's package and its own data folder.
  EXPECT_TRUE(fileExists(joinPath(town.parent(), ".velkin-world-editor/wuting/requests.jsonl")));

  const pid_t first = editors().front();
  const RawResponse again = town.server().request("POST", kEditorRoute, {{"Content-Type", "application/json"}},
                                                  R"({"open_browser": true})");
  EXPECT_EQ(Json::parse(again.body)["ok"], true);
  // Exactly one address: the first request, with open_browser false, added none.
  EXPECT_EQ(browser.urls(), std::vector<std::string>{url});
  EXPECT_EQ(editors(), std::vector<pid_t>{first});  // it showed the active world: left alone
}

TEST_F(WorldEditorTest, RestartsAnEditorThatShowsAnotherWorld) {
  town.startDay();
  const std::string townName = standInWorld(town.dayRoot())["town"]["name"];  // the active world's name
  struct Case {
    const char* what;
    Json scenario;
    bool restarted;
  };
  // The cases share one backend and run in order, each starting with the editor the previous one
  // left. With an empty active id and draft id "wt-2" the name decides: the town's own name keeps
  // the editor, "别处" restarts it.
  const Case cases[] = {
      {"the same world", Json::object(), false},
      {"another active world", {{"active_world_id", "qinghe"}}, true},
      {"the sample draft", {{"active_world_id", ""}, {"draft_id", "cafe_sample"}}, true},
      {"other ids, the same name", {{"active_world_id", ""}, {"draft_id", "wt-2"}, {"draft_name", townName}}, false},
      {"other ids, another name", {{"active_world_id", ""}, {"draft_id", "wt-2"}, {"draft_name", "别处"}}, true},
      {"an unreadable bootstrap", {{"bootstrap_text", "not json"}}, true},
      {"a failing bootstrap", {{"bootstrap_status", 500}}, true},
  };
  // The loop expects one running editor at the start of each case, so the first is opened here,
  // before any scenario is written.
  ASSERT_EQ(town.post(kEditorRoute, Json::object())["ok"], true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeJsonFile(editorScenario(), c.scenario);
    const std::vector<pid_t> before = editors();
    ASSERT_EQ(before.size(), 1u);
    // The scenario file stays in place during a restart, yet the reply must still be ok and a
    // single editor must remain.
    EXPECT_EQ(town.post(kEditorRoute, Json::object())["ok"], true);
    const std::vector<pid_t> after = editors();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after != before, c.restarted);
  }
}

TEST_F(WorldEditorTest, ARestartEndsOnlyTheEditorOnItsOwnPort) {
  town.startDay();
  ASSERT_EQ(town.post(kEditorRoute, Json::object())["ok"], true);
  // An editor of the same user on a longer port that starts with this one.
  const pid_t longer = spawnInOwnGroup({"python3", "-c", "import time; time.sleep(60)",
                                        "components/world-editor/server.py", portArg() + "1"});
  // The longer-port process is not counted here, because its command line has no space right after
  // this test's port.
  const pid_t first = editors().front();
  // Makes the running editor mismatch the active world, which forces the restart under test.
  writeJsonFile(editorScenario(), {{"active_world_id", "elsewhere"}});
  EXPECT_EQ(town.post(kEditorRoute, Json::object())["ok"], true);
  const std::vector<pid_t> now = editors();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now.front(), first);
  // Without the closing space this pattern does match the longer port, so the search by pid below
  // shows that process is still alive.
  const std::vector<pid_t> longerOnes = processesWithCommandLine("server.py " + portArg() + "1");
  EXPECT_NE(std::find(longerOnes.begin(), longerOnes.end(), longer), longerOnes.end());
  ::kill(-longer, SIGKILL);
  ::waitpid(longer, nullptr, 0);
}

TEST_F(WorldEditorTest, TheEditorFollowsATownSwitchAndStaysClosedWhenItWas) {
  town.startDay();
  ASSERT_EQ(town.post(kEditorRoute, Json::object())["ok"], true);
  const Json moved = town.switchTo("qinghe");
  EXPECT_EQ(moved["ok"], true) << moved.dump();
  EXPECT_EQ(moved["editor_reloaded"], true);
  EXPECT_EQ(bootstrap()["active_world_id"], "qinghe");
  EXPECT_EQ(editors().size(), 1u);

  const Config cfg = town.cfg();
  town.server().desk().dayRuntime().stopV05Runtime(nullptr, cfg);  // ends the editor too
  // The editor has to be gone before the next switch, since editor_reloaded is expected to be
  // false just because none was open.
  ASSERT_TRUE(editorsGone());
  const Json back = town.switchTo("wuting");
  EXPECT_EQ(back["editor_reloaded"], false);
  EXPECT_TRUE(editors().empty());
}

TEST_F(WorldEditorTest, RefusesBadBodiesAndMethods) {
  for (const char* route : {kEditorRoute, kCompanionRoute}) {
    SCOPED_TRACE(route);
    // In turn: not an object, two documents in one body, a flag of the wrong type, and well-formed
    // JSON of 16393 bytes (7 + 16384 + 2), which parsing alone would accept.
    for (const std::string& body : {std::string("[]"), std::string("{}{}"), std::string(R"({"open_browser": "yes"})"),
                                    "{\"x\": \"" + std::string(16384, 'x') + "\"}"}) {
      const RawResponse r = town.server().request("POST", route, {{"Content-Type", "application/json"}}, body);
      EXPECT_EQ(r.status, 400) << body.substr(0, 40);
      EXPECT_EQ(Json::parse(r.body), (Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}));
    }
    const RawResponse get = town.server().request("GET", route);
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(Json::parse(get.body), (Json{{"ok", false}}));
  }
}

TEST_F(WorldEditorTest, TheCompanionPageStartsTheDayServiceOrSaysItIsNotReady) {
  // Scripts the day service's start command to exit with 1, so the route finds nothing online.
  writeJsonFile(joinPath(town.dayRoot(), "sim/scenario.json"), {{"commands", {{"start", {{"exit", 1}}}}}});
  // Sent without a body, which the route accepts. The failure to start is told in the JSON while
  // the status stays 200.
  const RawResponse empty = town.server().request("POST", kCompanionRoute);
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(Json::parse(empty.body),
            (Json{{"ok", false}, {"day_online", false}, {"embedded", true}, {"reason", "伴侣本地服务尚未就绪"}}));

  // An empty scenario lifts the scripted failure, so the next request can start the service.
  writeJsonFile(joinPath(town.dayRoot(), "sim/scenario.json"), Json::object());
  const Json up = town.post(kCompanionRoute, {{"open_browser", true}});
  EXPECT_EQ(up, (Json{{"ok", true},
                      {"day_online", true},
                      {"embedded", true},
                      {"url", "http://127.0.0.1:" + std::to_string(town.cfg().dayPort) + "/"}}));
  // No address is recorded even though open_browser was true; the reply marks the page as embedded
  // and carries its url.
  EXPECT_TRUE(browser.urls().empty());
}

// The match itself, world record against bootstrap document.
TEST(EditorShowsWorld, ComparesIdsThenNames) {
  const Json world{{"world_id", "wuting"}, {"name", "雾町"}};
  // Builds the part of a bootstrap document that matters here: the active id at the top, the
  // draft's id and name under draft.package.meta.
  const auto boot = [](const char* active, const char* id, const char* name) {
    return Json{{"active_world_id", active}, {"draft", {{"package", {{"meta", {{"id", id}, {"name", name}}}}}}}};
  };
  struct Case {
    const char* what;
    Json world;
    // An empty optional stands for a bootstrap that could not be read.
    std::optional<Json> bootstrap;
    bool match;
  };
  // A non-empty active id settles the match: "qinghe" fails although the draft's id and name both
  // agree. With it empty, draft id "w2" falls back to the name, but "cafe_sample" fails even with
  // an equal name. A world with neither id nor name matches even an unreadable bootstrap, as there
  // is nothing to compare. " wuting " shows that the id key is accepted and its spaces ignored.
  const Case cases[] = {
      {"same ids", world, boot("wuting", "wuting", "x"), true},
      {"another active id", world, boot("qinghe", "wuting", "雾町"), false},
      {"sample draft", world, boot("", "cafe_sample", "雾町"), false},
      {"ids differ, names equal", world, boot("", "w2", "雾町"), true},
      {"ids differ, names differ", world, boot("", "w2", "别处"), false},
      {"no draft id", world, Json{{"active_world_id", "wuting"}}, true},
      {"world without id or name", Json{{"x", 1}}, std::nullopt, true},
      {"world not an object", Json(), std::nullopt, true},
      {"id from id", Json{{"id", " wuting "}}, boot("wuting", "", ""), true},
      {"unreadable bootstrap", world, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editorShowsWorld(c.world, c.bootstrap), c.match) << c.what;
  }
}

}  // namespace
}  // namespace velkin
