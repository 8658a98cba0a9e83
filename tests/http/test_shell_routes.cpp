// The shell routes, with no window and with a recording one.
#include "common/clock.h"
#include "server/shell_routes.h"
#include "support/desktop_fixture.h"
#include "support/fake_window.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace velkin {
namespace {

// Exercises the window, page, report and quit routes, first with no window and then with one that
// records each call as a string such as "save:1180". Most cases compare replies, parsed through
// this helper or as raw text, while the window cases also search the recorded calls. The quit
// cases wait for the recorded exit call, because the shutdown goes on after the reply. They also
// check that the reunion capture reaches the day service before the quit is answered.
Json body(const RawResponse& r) { return Json::parse(r.body); }

// With no window, the routes that need its answer fail with a reason, while minimise, close and
// drag still say ok and do nothing visible. Maximise reports the state as not maximized.
TEST(ShellRoutes, WithoutAWindow) {
  DesktopServer s;
  // Compared as raw text, which also fixes the key order and the closing newline.
  EXPECT_EQ(s.request("GET", "/api/version").body, "{\"ok\":true,\"version\":\"0.8.0\"}\n");
  EXPECT_EQ(s.request("POST", "/api/window/state").body, "{\"maximized\":false}\n");
  const Json noWindow = {{"ok", false}, {"reason", "没有窗口"}};
  EXPECT_EQ(body(s.request("POST", "/api/window/save")), noWindow);
  EXPECT_EQ(body(s.request("POST", "/api/ui/scroll?id=x")), noWindow);
  EXPECT_EQ(body(s.request("POST", "/api/ui/probe?page=talk")), noWindow);
  for (const char* route : {"/api/window/min", "/api/window/close", "/api/window/drag", "/api/window/dragend"}) {
    EXPECT_EQ(body(s.request("POST", route)), Json({{"ok", true}})) << route;
  }
  EXPECT_EQ(body(s.request("POST", "/api/window/max")), Json({{"ok", true}, {"maximized", false}}));
}

TEST(ShellRoutes, MethodsAndQueries) {
  DesktopServer s;
  // Each of these acts on something, so a GET is turned away with 405 and the same short body.
  for (const char* route : {"/api/window/save", "/api/window/min", "/api/window/max", "/api/window/close",
                            "/api/window/drag", "/api/window/dragend", "/api/window/theme", "/api/ui/scroll",
                            "/api/ui/click", "/api/ui/probe", "/api/ui/nav", "/api/quit"}) {
    const RawResponse r = s.request("GET", route);
    EXPECT_EQ(r.status, 405) << route;
    EXPECT_EQ(r.body, "{\"ok\":false}\n") << route;
  }
  EXPECT_EQ(body(s.request("POST", "/api/window/theme?light=1"))["light"], true);
  // Light is on for the value "1" alone: "true" and a missing value both mean dark.
  EXPECT_EQ(body(s.request("POST", "/api/window/theme?light=true"))["light"], false);
  EXPECT_EQ(body(s.request("POST", "/api/window/theme"))["light"], false);
  const RawResponse noId = s.request("POST", "/api/ui/click");
  EXPECT_EQ(noId.status, 400);
  EXPECT_EQ(body(noId), Json({{"ok", false}, {"reason", "缺少 id"}}));
  struct NavCase {
    const char* query;
    int status;
  } navCases[] = {{"world:media", 200}, {"world:media%20", 400}, {"World", 400}, {"settings:identity", 200}, {"", 400}};
  for (const auto& c : navCases) {
    const RawResponse r = s.request("POST", std::string("/api/ui/nav?page=") + c.query);
    EXPECT_EQ(r.status, c.status) << c.query;
    if (c.status == 400) {
      EXPECT_EQ(body(r), Json({{"ok", false}, {"reason", "unknown page"}}));
    }
  }
}

// The zero time is a constant of the program, not a variable that code could reassign.
static_assert(std::string_view(kZeroTimeRFC3339) == "0001-01-01T00:00:00Z");

TEST(ShellRoutes, TheUIReportKeepsItsFirst512Bytes) {
  DesktopServer s;
  Json first = body(s.request("GET", "/api/ui/dpr"));
  // Before any report the value is empty and the time is the zero time.
  EXPECT_EQ(first, Json({{"value", ""}, {"at", "0001-01-01T00:00:00Z"}}));
  const std::string value(600, 'v');
  // A request with a value stores it, cut from 600 bytes to 512, and replies with what it kept.
  // The POST without a value further down reads it back unchanged.
  Json stored = body(s.request("GET", "/api/ui/dpr?value=" + value));
  EXPECT_EQ(stored["value"], std::string(512, 'v'));
  EXPECT_NE(stored["at"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(body(s.request("POST", "/api/ui/dpr", {}, ""))["value"], std::string(512, 'v'));
}

// The query is all that follows the first "?" of the target: a value keeps any later "?".
TEST(ShellRoutes, AQueryValueKeepsARawQuestionMark) {
  DesktopServer s;
  // The second "?" belongs to the value, so the page asked for is "talk?", which does not exist.
  const RawResponse nav = s.request("POST", "/api/ui/nav?page=talk?");
  EXPECT_EQ(nav.status, 400);
  EXPECT_EQ(body(nav), Json({{"ok", false}, {"reason", "unknown page"}}));
  const struct {
    const char* query;
    const char* stored;
  } cases[] = {{"value=ab?", "ab?"}, {"value=a?b=c", "a?b=c"}, {"x=?&value=??a+b%3F", "??a b?"}};
  for (const auto& c : cases) {
    const RawResponse r = s.request("GET", std::string("/api/ui/dpr?") + c.query);
    EXPECT_EQ(r.status, 200) << c.query;
    EXPECT_EQ(body(r)["value"], c.stored) << c.query;
  }
}

TEST(ShellRoutes, WindowActionsReachTheWindow) {
  FakeWindow win;
  DesktopServer s({.window = &win});
  EXPECT_EQ(body(s.request("POST", "/api/window/max")), Json({{"ok", true}, {"maximized", true}}));
  EXPECT_EQ(body(s.request("GET", "/api/window/state")), Json({{"maximized", true}}));
  EXPECT_EQ(body(s.request("POST", "/api/window/save")),
            Json({{"ok", true}, {"x", 10}, {"y", 20}, {"w", 1180}, {"h", 830}, {"max", false}}));
  s.request("POST", "/api/ui/click?id=a%22b%5C");
  s.request("POST", "/api/ui/nav?page=world:map");
  // An unknown page falls back to "memory" here instead of being refused as in the nav route, and
  // the script's page placeholder must have been filled in.
  const Json probe = body(s.request("POST", "/api/ui/probe?page=bogus"));
  EXPECT_EQ(probe["page"], "memory");
  EXPECT_EQ(probe["js"].get<std::string>().find("__PAGE__"), std::string::npos);
  // A blank title is dropped, so one title call is expected in all. The second title is passed on
  // with its spaces intact.
  syncWindowTitle(s.desk(), "   ");
  syncWindowTitle(s.desk(), " 雾汀 ");
  const auto calls = win.calls();
  auto has = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) != calls.end(); };
  EXPECT_TRUE(has("save:1180"));
  EXPECT_TRUE(has(R"(eval:try{(document.getElementById("a\"b\\")||{click:function(){}}).click();}catch(e){})"));
  EXPECT_TRUE(has(R"(eval:location.hash="world:map"; void 0;)"));
  EXPECT_TRUE(has("title: 雾汀 "));
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("title:", 0) == 0; }), 1);
}

TEST(ShellRoutes, QuitAnswersThenShutsDownAndExits) {
  FakeWindow win;
  DesktopServer s({.dayPort = 1, .window = &win});  // nothing listens: the reunion capture is skipped at once
  EXPECT_EQ(body(s.request("POST", "/api/quit")), Json({{"ok", true}}));
  // The reply comes before the shutdown ends, so wait for the exit call before looking at the
  // counts and the window.
  EXPECT_TRUE(s.waitForExitCall());
  EXPECT_EQ(s.shutdownCalls(), 1);
  EXPECT_EQ(s.exitCalls(), 1);
  EXPECT_TRUE(s.desk().quit().closed());
  const auto calls = win.calls();
  // The quit saves the window's place as well as destroying it.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "save:1180"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "destroy"), calls.end());
}

// The stand-in answers the anchor's posts in milliseconds on a quiet machine and in seconds on a
// busy one: the quit waits for them here.
DayTimings patientReunion() {
  DayTimings timings;
  timings.reunionLimit = std::chrono::seconds(15);
  return timings;
}

TEST(ShellRoutes, QuitCapturesTheReunionAnchorFirst) {
  DaySim day;
  const DesktopOptions o{.dayPort = day.port(), .dayTimings = patientReunion()};
  {
    DesktopServer s(o);
    EXPECT_EQ(s.request("POST", "/api/quit").status, 200);
    // The quit sequence's tasks hold the desktop until they end: wait for them before any check
    // that may end the test.
    EXPECT_TRUE(s.waitForExitCall());
    const auto posts = day.journal("/api/phone/reunion");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Json::parse(posts[0]["body"].get<std::string>()), Json({{"action", "capture"}}));
    // The first path answered, so the fallback must not be tried as well.
    EXPECT_TRUE(day.journal("/api/phone/home/reunion-anchor").empty());
  }
  // An older day service without the first path: the second one is tried.
  day.setScenario({{"rules", Json::array({{{"path", "/api/phone/reunion"}, {"status", 404}, {"json", {{"ok", false}}}}})}});
  DesktopServer s(o);
  EXPECT_EQ(s.request("POST", "/api/quit").status, 200);
  // Read straight after the reply and before the exit is awaited: the capture, fallback included,
  // has to be finished when the quit is answered.
  EXPECT_EQ(day.journal("/api/phone/home/reunion-anchor").size(), 1u);
  EXPECT_TRUE(s.waitForExitCall());
}

}  // namespace
}  // namespace velkin
