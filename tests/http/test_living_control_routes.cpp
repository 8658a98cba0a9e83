// /api/v05/living/control over HTTP on a backend laid out by sim/layout: the phone API of the
// stand-in day service first, the backend's living module and stop script inside the
// distribution when it cannot act, and the bounded living windows run in the background.
#include "common/files.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRoute = "/api/v05/living/control";

// The backend's runs (a window, the stop script) start Python, which takes seconds on a busy
// machine: their limits only guard against a hang. A test of the limits scripts a run that
// outlasts short ones by far (LivingControlLimitTest).
DayTimings runLimitsOf(std::chrono::seconds limit) {
  // One value serves both limits, though they bound different things: a window may last its
  // granted seconds plus windowGrace, while stopFallbackLimit covers the stop script by itself.
  DayTimings t;
  t.stopFallbackLimit = limit;
  t.windowGrace = limit;
  return t;
}

Json json(const RawResponse& r) { return Json::parse(r.body); }

// The calls the stand-in backend's scripts and modules recorded in a day root.
std::vector<Json> backendCalls(const std::string& dayRoot) {
  std::vector<Json> calls;
  const FileRead file = readFile(joinPath(dayRoot, "sim/calls.jsonl"));
  std::size_t start = 0;
  while (start < file.bytes.size()) {
    const std::size_t end = file.bytes.find('\n', start);
    calls.push_back(Json::parse(file.bytes.substr(start, end - start)));
    // A last line without its newline leaves end at npos. substr() has then taken the rest of the
    // file, and going on would wrap end + 1 round to 0 and read the file from the top again.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return calls;
}

class LivingControlTest : public ::testing::Test {
 protected:
  // The limits are fixed when the server is constructed, so a test that needs other ones takes a
  // derived fixture, as LivingControlLimitTest does with 2 s in place of 60 s.
  explicit LivingControlTest(const DayTimings& timings = runLimitsOf(60s))
      : s({.dayPort = day.port(), .layOutBackend = true, .dayTimings = timings}),
        dayRoot(s.backend()["day_root"].get<std::string>()),
        backendState(joinPath(dayRoot, "sim")) {}

  // Refused actions also answer 200, with ok false in the body, so the status check holds for them
  // too. Bodies that get 400 have to go through s.request() directly.
  Json post(const Json& body) {
    const RawResponse r = s.request("POST", kRoute, {{"Content-Type", "application/json"}}, body.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r);
  }
  Json get() { return json(s.request("GET", kRoute)); }
  // Waits (bounded) until no window runs and gives the last window record.
  Json finishedWindow() {
    const auto end = std::chrono::steady_clock::now() + 90s;
    Json state = get();
    while (state["window_busy"] == true && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
      state = get();
    }
    // Running out of time fails the test here but still returns the record, so the caller's own
    // checks then see an unfinished window.
    EXPECT_EQ(state["window_busy"], false);
    return state["last_window"];
  }
  // The living module's answers and the backend commands' behaviour in the day root.
  void script(const Json& scenario) {
    // A failed assertion leaves only this helper: the test is marked as failed, yet the caller
    // goes on with its requests.
    ASSERT_TRUE(makeDirs(backendState.dir()).ok());
    backendState.setScenario(scenario);
  }

  // Members initialise in this order and the constructor relies on it: s needs the port of day,
  // dayRoot needs the backend of s, and backendState needs dayRoot. Destruction runs backwards, so
  // the server goes before the day service it talks to.
  DaySim day;
  DesktopServer s;
  std::string dayRoot;
  SimState backendState;
};

TEST_F(LivingControlTest, LooksAtTheLifeAndTheWindowState) {
  const Json before = get();
  EXPECT_EQ(before["ok"], true);
  EXPECT_EQ(before["window_busy"], false);
  EXPECT_TRUE(before["last_window"].is_null());
  EXPECT_EQ(before["living"]["data"]["status"], "running");

  // The life comes from the day service and the window state does not. With the service gone the
  // living member is absent rather than null, while window_busy is still reported.
  day.stop();
  const Json down = get();
  EXPECT_FALSE(down.contains("living"));
  EXPECT_EQ(down["window_busy"], false);
}

TEST_F(LivingControlTest, GrantsClampedWindowsOneAtATime) {
  // Missing, zero and negative values take the defaults of 90 s and 1 request. Larger ones are
  // capped at 1800 s and 12 requests, so 5000 and 20 become 1800 and 12, while 1 s stays 1 s.
  const struct {
    Json ask;
    int duration;
    int requests;
  } cases[] = {
      {Json::object(), 90, 1},
      {{{"duration_seconds", 0}, {"max_new_requests", 0}}, 90, 1},
      {{{"duration_seconds", 5000}, {"max_new_requests", 20}}, 1800, 12},
      {{{"duration_seconds", 1}, {"max_new_requests", 12}}, 1, 12},
      {{{"duration_seconds", -3}, {"max_new_requests", -1}}, 90, 1},
  };
  for (const auto& c : cases) {
    Json body = c.ask;
    body["action"] = "window";
    const Json granted = post(body);
    EXPECT_EQ(granted, Json({{"ok", true},
                             {"accepted", true},
                             {"window_busy", true},
                             {"duration_seconds", c.duration},
                             {"max_new_requests", c.requests}}))
        << c.ask.dump();
    Json last = finishedWindow();
    EXPECT_EQ(last["status"], "completed") << last.dump();
    EXPECT_EQ(last["duration_seconds"], c.duration);
    EXPECT_TRUE(last.contains("finished_at"));
    // Taking the last recorded call works because finishedWindow() has waited: read sooner, it
    // could still be the previous round's call.
    const Json call = backendCalls(dayRoot).back();
    EXPECT_EQ(call["duration_seconds"], c.duration);
    EXPECT_EQ(call["max_new_requests"], c.requests);
    EXPECT_EQ(call["gate"], "canonical");
    EXPECT_EQ(call["model"], "stand-in-model");  // the profile's model environment
    EXPECT_EQ(call["profile_env_loaded"], true);  // the profile's .env
  }

  // A held window stays open until the scenario is rewritten, which makes the overlap certain
  // instead of a matter of timing. It has to be released before finishedWindow(), or that would
  // wait out its bound.
  script({{"living", {{"window", {{"hold", true}}}}}});
  EXPECT_EQ(post({{"action", "window"}})["accepted"], true);
  const Json running = get();
  EXPECT_EQ(running["window_busy"], true);
  EXPECT_EQ(running["last_window"]["status"], "running");
  EXPECT_EQ(running["last_window"]["duration_seconds"], 90);
  EXPECT_TRUE(running["last_window"].contains("started_at"));
  EXPECT_EQ(post({{"action", "window"}}),
            Json({{"ok", false}, {"reason", "已有自主生活窗口正在运行中，请稍候查看结果"}}));
  EXPECT_EQ(get()["last_window"]["status"], "running");  // the refusal changed nothing
  script({{"living", {{"window", Json::object()}}}});  // lets the window end
  EXPECT_EQ(finishedWindow()["status"], "completed");
}

TEST_F(LivingControlTest, TheWindowsResultRecord) {
  // The printed lines come before the report, and the last line that parses to an object becomes
  // the record. Nothing is merged: in the first case late is kept and early is gone. Without such
  // a line, ok follows from whether the run succeeded.
  const struct {
    const char* name;
    Json window;
    Json expected;  // members of the result record (besides finished_at)
    std::vector<std::string> absent;
  } cases[] = {
      {"the last of several JSON lines is the report",
       {{"print", {R"({"early":1})", "not json"}}, {"report", {{"ok", true}, {"late", 2}}}},
       {{"ok", true}, {"late", 2}},
       {"early"}},
      {"a report that is no object: the last object line before it",
       {{"print", {R"({"early":1})"}}, {"report", nullptr}},
       {{"early", 1}},
       {"ok"}},
      {"no report from a successful run", {{"report", nullptr}}, {{"ok", true}}, {"reason"}},
      {"no report from a failed run", {{"raise", "boom"}}, {{"ok", false}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script({{"living", {{"window", c.window}}}});
    ASSERT_EQ(post({{"action", "window"}, {"duration_seconds", 1}})["accepted"], true);
    // Not const on purpose of the lookups below: operator[] on a mutable object yields null for a
    // missing key, which fails the comparison, whereas on a const object a missing key is
    // undefined behaviour.
    Json last = finishedWindow();
    for (const std::string& key : c.absent) EXPECT_FALSE(last.contains(key)) << last.dump();
    EXPECT_FALSE(last.contains("started_at")) << last.dump();
    EXPECT_TRUE(last.contains("finished_at")) << last.dump();
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(last[key], value) << last.dump();
    if (last["ok"] == false) {
      EXPECT_FALSE(last["reason"].get<std::string>().empty());
    }
  }
}

TEST_F(LivingControlTest, PauseAndResumeThroughThePhoneAPIOrTheLivingModule) {
  // The action is trimmed and its case ignored. Resume uses the pause path as well, which is why
  // two entries are expected in that journal and both keys start with desk-live-pause.
  EXPECT_EQ(post({{"action", " Pause "}}), Json({{"ok", true}, {"paused", true}, {"status", "paused"}}));
  EXPECT_EQ(post({{"action", "RESUME"}}), Json({{"ok", true}, {"paused", false}, {"status", "running"}}));
  const std::vector<Json> sent = day.journal("/api/phone/living/pause");
  ASSERT_EQ(sent.size(), 2u);
  const Json first = Json::parse(sent[0]["body"].get<std::string>());
  EXPECT_EQ(first["paused"], true);
  EXPECT_TRUE(first["operation_key"].get<std::string>().starts_with("desk-live-pause")) << first.dump();
  EXPECT_TRUE(Json::parse(sent[1]["body"].get<std::string>())["operation_key"].get<std::string>().starts_with(
      "desk-live-pause"));

  const Json unavailable = {{"ok", false}, {"reason_code", "SUPERVISOR_UNAVAILABLE"}};
  // Falling back depends on the kind of answer: SUPERVISOR_UNAVAILABLE or a body that is not JSON
  // hands the pause to the module, marked by via, while a 409 with BUSY is a real decision and is
  // passed on.
  const struct {
    const char* name;
    Json phoneRule;       // the day service's answer to the pause
    Json setPaused;       // the living module's
    Json expected;
  } cases[] = {
      {"another refusal is the reply", {{"status", 409}, {"json", {{"ok", false}, {"reason_code", "BUSY"}}}}, {},
       {{"ok", false}, {"reason_code", "BUSY"}}},
      {"supervisor unavailable: the module pauses", {{"status", 503}, {"json", unavailable}}, {},
       {{"ok", true}, {"paused", true}, {"status", "paused"}, {"via", "module"}}},
      {"no document: the module pauses", {{"text", "<html>"}}, {},
       {{"ok", true}, {"paused", true}, {"status", "paused"}, {"via", "module"}}},
      {"a module result that is no object", {{"status", 503}, {"json", unavailable}}, {{"result", {1, 2}}},
       {{"ok", false}, {"reason", "解析暂停结果失败"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json rule = c.phoneRule;
    rule["path"] = "/api/phone/living/pause";
    day.setScenario({{"rules", {rule}}});
    script(c.setPaused.is_null() ? Json::object() : Json{{"living", {{"set_paused", c.setPaused}}}});
    EXPECT_EQ(post({{"action", "pause"}}), c.expected);
  }

  // The rule from the last case is still in force, so this pause reaches the module too, and its
  // exception has to come back as a refusal with a reason.
  script({{"living", {{"set_paused", {{"raise", "no day root"}}}}}});
  const Json failed = post({{"action", "pause"}});
  EXPECT_EQ(failed["ok"], false);
  EXPECT_FALSE(failed["reason"].get<std::string>().empty());
}

TEST_F(LivingControlTest, StopThroughThePhoneAPIOrTheStopScript) {
  EXPECT_EQ(post({{"action", "stop"}}), Json({{"ok", true}, {"status", "stopped"}}));
  const std::vector<Json> sent = day.journal("/api/phone/living/stop");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(Json::parse(sent[0]["body"].get<std::string>())["operation_key"].get<std::string>().starts_with(
      "desk-live-stop"));

  // Unlike BUSY for a pause, this 409 does not end a stop: the script runs. The rule stays in
  // place for the three cases below.
  day.setScenario({{"rules", {{{"path", "/api/phone/living/stop"}, {"status", 409}, {"json", {{"ok", false}}}}}}});
  const struct {
    const char* name;
    Json command;  // the stop script's behaviour
    Json expected;
  } cases[] = {
      {"its JSON object", Json::object(), {{"ok", true}, {"status", "stopped"}, {"via", "usable_day"}}},
      {"output that is no object", {{"output", "stopped."}}, {{"ok", true}, {"status", "stopped"}}},
      {"a failing script (its status is hidden)", {{"exit", 3}, {"output", "boom"}}, {{"ok", true}, {"status", "stopped"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script({{"commands", {{"usable_stop", c.command}}}});
    EXPECT_EQ(post({{"action", "stop"}}), c.expected);
  }
  // Three runs match the three cases, which shows that the first stop, answered by the phone API,
  // did not start the script.
  std::size_t stops = 0;
  for (const Json& call : backendCalls(dayRoot)) stops += call.value("command", "") == "usable_stop";
  EXPECT_EQ(stops, 3u);
}

class LivingControlLimitTest : public LivingControlTest {
 protected:
  LivingControlLimitTest() : LivingControlTest(runLimitsOf(2s)) {}
};

// A window and a stop script that would run for a minute are ended at their limits (the window's
// second and 2 s of grace; 2 s) and reported as timed out.
TEST_F(LivingControlLimitTest, RunsPastTheirLimitsAreEndedAndReported) {
  script({{"living", {{"window", {{"sleep_ms", 60000}}}}}});
  ASSERT_EQ(post({{"action", "window"}, {"duration_seconds", 1}})["accepted"], true);
  const Json last = finishedWindow();
  EXPECT_EQ(last["ok"], false) << last.dump();
  EXPECT_EQ(last["reason"], "TIMEOUT") << last.dump();
  EXPECT_TRUE(last.contains("finished_at")) << last.dump();
  EXPECT_FALSE(last.contains("started_at")) << last.dump();

  // The refusal is needed to reach the script at all; the default answer would report stopped
  // without running it.
  day.setScenario({{"rules", {{{"path", "/api/phone/living/stop"}, {"status", 409}, {"json", {{"ok", false}}}}}}});
  script({{"commands", {{"usable_stop", {{"delay_ms", 60000}}}}}});
  EXPECT_EQ(post({{"action", "stop"}}), Json({{"ok", false}, {"reason", "TIMEOUT"}}));
}

TEST_F(LivingControlTest, BadBodiesAndMethods) {
  const Json bad = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  // Wrong types count as bad JSON too: a duration of "9" is refused, not converted, while the
  // number -3 is accepted and replaced. The last body is one byte over 4 MiB, hence the shortened
  // failure message below.
  for (const std::string& body : std::vector<std::string>{"", "  ", "[1]", "null", R"({"action":5})", R"({"action":"window","duration_seconds":"9"})",
                                 "{\"action\":", std::string(4 * 1024 * 1024 + 1, ' ')}) {
    const RawResponse r = s.request("POST", kRoute, {{"Content-Type", "application/json"}}, body);
    EXPECT_EQ(r.status, 400) << body.substr(0, 40);
    if (r.status == 400) {
      EXPECT_EQ(json(r), bad);
    }
  }
  EXPECT_EQ(s.request("PUT", kRoute).status, 405);
  EXPECT_EQ(get()["window_busy"], false);  // nothing was granted
}

}  // namespace
}  // namespace velkin
