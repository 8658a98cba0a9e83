// The settings routes over HTTP on a backend laid out by sim/layout, with the stand-in day
// service, the stand-in model provider and a supervisor that records its reconfigurations.
#include "conversation/profile/memory_wiring.h"
#include "common/config_store.h"
#include "common/files.h"
#include "support/desktop_fixture.h"
#include "support/recording_supervisor.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCarrierPath = "/api/phone/v02/runtime-migration";

// Members are destroyed in reverse order, so the server, declared last, goes before the day
// service, the supervisor and the list its folder callback writes to. Keep it last: its
// initializer also reads the day service's port and takes the supervisor's address.
class SettingsRoutesTest : public ::testing::Test {
 protected:
  // The profile path comes from the laid-out backend, so the two file helpers below follow
  // wherever the layout puts it.
  std::string profile() const { return s.backend()["profile"].get<std::string>(); }
  std::string configYaml() const { return readFile(joinPath(profile(), "config.yaml")).bytes; }
  std::string wiringFile() const { return joinPath(profile(), "tavik/state/config/memory-wiring.json"); }
  RawResponse post(const std::string& path, const std::string& body) { return s.request("POST", path, {}, body); }
  static Json json(const RawResponse& r) { return Json::parse(r.body); }

  std::vector<Json> carrierNotices(std::size_t n) const { return day.bodies(kCarrierPath, n); }

  DaySim day;
  RecordingSupervisor sup;
  // Guards the list of opened folders, which the server's callback fills while it handles a
  // request and the test reads from its own thread.
  std::mutex openedMu;
  std::vector<std::string> opened;
  DesktopServer s{{.dayPort = day.port(),
                   .sup = &sup,
                   .layOutBackend = true,
                   .openFolder = [this](const std::string& dir) {
                     std::lock_guard lock(openedMu);
                     opened.push_back(dir);
                   }}};
};

// The root contains "..", so the path check fails and the reply carries one error. The steps are
// independent: the model still reaches config.yaml, while the stored settings stay equal to the
// copy taken at the start.
TEST_F(SettingsRoutesTest, AFailedPathCheckStillWritesTheModelButKeepsSettingsAndReconfiguresNothing) {
  const Config before = s.desk().config().current();
  // The text after the closing brace does not make the body bad JSON: the route answers 200 and
  // acts on the value before it.
  const RawResponse r = post("/api/config", R"({"paths":{"root":"/root/../etc","profile":"/p"},
      "model":{"model":"m-new","provider":"custom","base_url":"http://127.0.0.1:9/v1"}} trailing)");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json(r), (Json{{"ok", false},
                           {"errors", {"Root 本机路径必须是干净的绝对路径（如 /root/velkin-v051）"}}}));
  EXPECT_EQ(s.desk().config().current(), before);
  EXPECT_NE(configYaml().find("default: m-new"), std::string::npos) << "the model step still ran";
  // A save that reports an error neither reconfigures the supervisor nor sends a carrier notice,
  // even though the model id in config.yaml has changed.
  EXPECT_EQ(sup.reconfigures.load(), 0);
  EXPECT_TRUE(day.journal(kCarrierPath).empty());
}

// The main port must lie in 1 to 65535. The day and editor ports share the upper bound, but a
// value below 1 there means "keep the current one" and is no error.
TEST_F(SettingsRoutesTest, PortBoundsAndKeptValues) {
  const Config before = s.desk().config().current();
  // Root and profile repeat the current values, so the ports are the one part of the body that can
  // be refused.
  auto paths = [&](int port, int dayPort, int editorPort) {
    return Json{{"paths",
                 {{"distro", ""}, {"root", before.root}, {"profile", before.profile}, {"port", port},
                  {"day_port", dayPort}, {"editor_port", editorPort}}}}.dump();
  };
  struct Case {
    int port, dayPort, editorPort;
    const char* error;
  };
  // Each row breaks one bound and must yield exactly one error. In the first two rows the day and
  // editor ports are 0 and add no error of their own.
  const Case refused[] = {{0, 0, 0, "Port 端口无效（1–65535）"},
                          {65536, 0, 0, "Port 端口无效（1–65535）"},
                          {8642, 65536, 0, "DayPort 端口无效（1–65535）"},
                          {8642, 0, 70000, "EditorPort 端口无效（1–65535）"}};
  for (const Case& c : refused) {
    const Json reply = json(post("/api/config", paths(c.port, c.dayPort, c.editorPort)));
    EXPECT_EQ(reply["errors"], Json::array({c.error})) << c.port << " " << c.dayPort << " " << c.editorPort;
    // A refused port leaves the whole configuration as it was, not just the port.
    EXPECT_EQ(s.desk().config().current(), before);
  }
  EXPECT_EQ(sup.reconfigures.load(), 0);

  // An empty distribution and day ports below 1 keep the current ones.
  const Json saved = json(post("/api/config", paths(40001, 0, -5)));
  EXPECT_EQ(saved, (Json{{"ok", true}, {"restarting", true}}));
  const Config after = s.desk().config().current();
  EXPECT_EQ(after.port, 40001);
  EXPECT_EQ(after.distro, before.distro);
  EXPECT_EQ(after.dayPort, before.dayPort);
  EXPECT_EQ(after.editorPort, before.editorPort);
  // The body names no such switch and it ends up false: leaving a switch out does not keep it,
  // unlike the ports above.
  EXPECT_FALSE(after.closeToTray) << "switches are taken as sent";
  // The new port must be in the file on disk as well as in memory, and the supervisor must have
  // been handed the same configuration the desktop now holds.
  const Json file = Json::parse(readFile(joinPath(s.appDir(), "config.json")).bytes);
  EXPECT_EQ(file["port"], 40001);
  EXPECT_EQ(sup.reconfigures.load(), 1);
  EXPECT_EQ(sup.lastConfig(), after);
}

// A window of 30 seconds is raised to the minimum of 60 before it is written to the wiring file.
// The save still succeeds and reconfigures once.
TEST_F(SettingsRoutesTest, RecallWindowIsClampedAndLabelled) {
  EXPECT_EQ(json(post("/api/config", R"({"anchor_seconds":30})")), (Json{{"ok", true}, {"restarting", true}}));
  EXPECT_EQ(Json::parse(readFile(wiringFile()).bytes)["resolver_anchor_window_seconds"], 60);
  EXPECT_EQ(sup.reconfigures.load(), 1);

  // The upper bound of a label belongs to it: 3600 is still within one hour and 3601 moves on to
  // six hours, 604800 is still seven days and 604801 counts as long-term.
  const std::pair<int, const char*> labels[] = {
      {3600, "1 小时内"}, {3601, "6 小时内"}, {86400, "1 天内"}, {604800, "7 天内"}, {604801, "长期"}};
  for (const auto& [seconds, label] : labels) {
    ASSERT_EQ(json(post("/api/config", Json{{"anchor_seconds", seconds}}.dump()))["ok"], true);
    // The label is read back with a separate GET, so it has to follow from the stored seconds and
    // not from the request just sent.
    const Json got = json(s.request("GET", "/api/config"));
    EXPECT_EQ(got["wiring"], (Json{{"anchor_seconds", seconds}, {"label", label}}));
  }
}

TEST_F(SettingsRoutesTest, ModelChangeNoticeOnlyWhenTheIdChanges) {
  const Json read = json(s.request("GET", "/api/config"));
  EXPECT_EQ(read["model"]["model"], "stand-in-model");
  EXPECT_FALSE(read.contains("model_error"));

  // The same id with another base URL: a real save that reconfigures, but no change of model for
  // the day service to hear about.
  const std::string same = R"({"model":{"model":"stand-in-model","provider":"custom","base_url":"http://x/v1"}})";
  ASSERT_EQ(json(post("/api/config", same))["ok"], true);
  EXPECT_EQ(sup.reconfigures.load(), 1) << "every successful save reconfigures";

  // Provider and base URL are left out here, and the save is still accepted.
  const std::string changed = R"({"model":{"model":"m-2"},"api_key":"sk-kept-secret"})";
  ASSERT_EQ(json(post("/api/config", changed))["ok"], true);
  // Both saves have been made by now. A notice from the first one would come before this one, so
  // the size and the id checked below show that it sent none.
  const std::vector<Json> notices = carrierNotices(1);
  ASSERT_EQ(notices.size(), 1u) << "the unchanged id sent none";
  EXPECT_EQ(notices[0]["action"], "record_carrier_check");
  EXPECT_EQ(notices[0]["model_id"], "m-2");
  EXPECT_TRUE(notices[0]["operation_key"].get<std::string>().starts_with("desk-v02rm-"));
  // The prefix is 11 characters long and is followed by 16 more.
  EXPECT_EQ(notices[0]["operation_key"].get<std::string>().size(), 11u + 16u);
  EXPECT_EQ(sup.reconfigures.load(), 2);

  // An empty key keeps the stored one; the key never comes back.
  ASSERT_EQ(json(post("/api/config", R"({"model":{"model":"m-2"},"api_key":""})"))["ok"], true);
  EXPECT_NE(configYaml().find("sk-kept-secret"), std::string::npos);
  const RawResponse again = s.request("GET", "/api/config");
  EXPECT_EQ(again.body.find("sk-kept-secret"), std::string::npos);
  // The reply tells that a key is stored through this flag, without the key itself.
  EXPECT_EQ(json(again)["model"]["has_key"], true);
}

// A readable body with a value of the wrong type gets the same 400 and BAD_JSON as an empty one.
// None of the requests here may reach the supervisor, which the last line checks.
TEST_F(SettingsRoutesTest, BadBodiesAndMethods) {
  for (const char* body : {"[1]", "", "{\"anchor_seconds\":\"x\"}", "{\"paths\":[]}", "{\"model\":{\"model\":1}}"}) {
    const RawResponse r = post("/api/config", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(json(r), (Json{{"ok", false}, {"reason", "BAD_JSON"}})) << body;
  }
  EXPECT_EQ(s.request("PUT", "/api/config").status, 405);
  EXPECT_EQ(s.request("GET", "/api/env/use-suggested").status, 405);
  // The switch must be a JSON boolean; the number 1 is not taken as true.
  EXPECT_EQ(post("/api/autostart", "{\"enabled\":1}").status, 400);
  EXPECT_EQ(s.request("GET", "/api/v05/model/test").status, 405);
  const RawResponse test = post("/api/v05/model/test", "{\"model\":");
  EXPECT_EQ(test.status, 400);
  // This route repeats the code under "error" as well as "reason", unlike the settings route
  // above.
  EXPECT_EQ(json(test), (Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}));
  EXPECT_EQ(sup.reconfigures.load(), 0);
}

TEST_F(SettingsRoutesTest, LogsOpenLogFolderAndSidecar) {
  std::string log;
  // With 450 lines the file is longer than both counts asked for below, so neither 200 nor 400 can
  // come from running out of lines.
  for (int i = 1; i <= 450; ++i) log += "gw " + std::to_string(i) + "\n";
  ASSERT_TRUE(writeFileAtomic(joinPath(s.appDir(), "gateway.log"), log).ok());
  // The first "lines" value is not a number, so the default of 200 applies and the valid 400 after
  // it is ignored.
  const Json words = json(s.request("GET", "/api/logs?name=gateway&lines=many&lines=400"));
  EXPECT_EQ(words["lines"], 200) << "the first value counts";
  EXPECT_EQ(json(s.request("GET", "/api/logs?name=gateway&lines=400"))["lines"], 400);
  const Json day = json(s.request("GET", "/api/logs?name=day"));
  EXPECT_EQ(day["name"], "day");
  EXPECT_EQ(day["error"], "还没有这个日志") << "the stand-in day service keeps no log";

  EXPECT_EQ(json(post("/api/openlogdir", "")), (Json{{"ok", true}}));
  {
    // The block releases the lock before the next request is sent.
    std::lock_guard lock(openedMu);
    EXPECT_EQ(opened, std::vector<std::string>{s.appDir()});
  }
  (void)s.request("GET", "/api/config");  // runs a snippet on the sidecar
  const Json sidecar = json(s.request("GET", "/api/debug/sidecar"));
  EXPECT_EQ(sidecar["up"], true);
  // A lower bound, since other requests may have used the sidecar too.
  EXPECT_GE(sidecar["served"].get<int>(), 1);
}

// ---- the model test ----

class ModelTestRoute : public SettingsRoutesTest {
 protected:
  // Gives a null Json when the provider has seen nothing, and that has no headers to look up: call
  // it after a request has got through.
  static Json lastRequest(const ModelSim& m) {
    const std::vector<Json> entries = m.journal();
    return entries.empty() ? Json() : entries.back();
  }
};

TEST_F(ModelTestRoute, LocalEndpointWithoutKeyGetsNoAuthorization) {
  ModelSim provider;
  // The trailing slash must not double up in the request: the provider has to see
  // /v1/chat/completions. The spaces around the model name are trimmed in the same way.
  const std::string base = "http://localhost:" + std::to_string(provider.port()) + "/v1/";
  const Json reply = json(post("/api/v05/model/test", Json{{"model", " m-local "}, {"base_url", base}}.dump()));
  EXPECT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["model"], "m-local");
  EXPECT_TRUE(reply["message"].get<std::string>().starts_with("连接成功（")) << reply;
  const Json got = lastRequest(provider);
  EXPECT_EQ(got["method"], "POST");
  EXPECT_EQ(got["path"], "/v1/chat/completions");
  EXPECT_FALSE(got["headers"].contains("authorization"));
  EXPECT_EQ(got["headers"]["user-agent"], "velkin-desktop/0.8.0");
  EXPECT_EQ(got["headers"]["content-type"], "application/json");
  // The whole body is compared, so the probe stays one short message with a reply of at most 4
  // tokens.
  EXPECT_EQ(Json::parse(got["body"].get<std::string>()),
            (Json{{"model", "m-local"}, {"messages", {{{"role", "user"}, {"content", "ping"}}}}, {"max_tokens", 4}}));
}

TEST_F(ModelTestRoute, SavedKeyGoesOnlyToTheSavedAddress) {
  // This address does not count as one that may go without a key: below, a test without one is
  // refused, while localhost passed in the case before.
  ModelSim provider("127.0.0.2");
  const std::string saved = provider.baseURL();
  ASSERT_EQ(json(post("/api/config", Json{{"model", {{"model", "m-saved"}, {"base_url", saved}}},
                                          {"api_key", "sk-saved"}}.dump()))["ok"], true);
  auto test = [&](const Json& body) { return json(post("/api/v05/model/test", body.dump())); };
  // A missing header reads as an empty string, so the comparison fails with a plain message
  // instead of a lookup error.
  auto authorization = [&] { return lastRequest(provider)["headers"].value("authorization", ""); };

  EXPECT_EQ(test(Json::object())["ok"], true) << "blank values take the saved ones";
  EXPECT_EQ(authorization(), "Bearer sk-saved");
  EXPECT_EQ(test({{"base_url", saved + "/"}})["ok"], true);
  EXPECT_EQ(authorization(), "Bearer sk-saved") << "a trailing slash names the same address";

  const std::size_t before = provider.journal().size();
  // Same host and port, another path. That is enough to make it a different address, for which the
  // saved key is withheld.
  const std::string other = "http://127.0.0.2:" + std::to_string(provider.port()) + "/other";
  EXPECT_EQ(test({{"base_url", other}}), (Json{{"ok", false}, {"reason", "尚未填写 API 密钥"}}));
  EXPECT_EQ(provider.journal().size(), before) << "the saved key never goes to another address";
  // A key typed into the request goes to the address typed with it.
  EXPECT_EQ(test({{"base_url", other}, {"api_key", "sk-typed"}})["ok"], true);
  EXPECT_EQ(authorization(), "Bearer sk-typed");

  EXPECT_EQ(test({{"base_url", "file:///etc/passwd"}, {"api_key", "k"}})["ok"], false);
  // From here on the provider answers 401, so this comes after the checks that need a success. The
  // reply gives the route's own sentence, not the provider's text.
  provider.setScenario({{"rules", {{{"path_suffix", "/chat/completions"}, {"status", 401}, {"text", "no"}}}}});
  EXPECT_EQ(test(Json::object()), (Json{{"ok", false}, {"reason", "HTTP 401：API 密钥无效或无权限"}}));
}

// A save that changes the model or the identity tells the day service in the background. The
// desktop waits for such a notice when it goes: the notice has reached the day service by then,
// and never uses the desktop's phone client after it is gone (the sanitizer build reports that).
TEST(SettingsNoticesOnTeardown, ANoticeUnderWayIsWaitedForWhenTheDesktopGoes) {
  // One row for each kind of save that sends a notice, with the path where the day service
  // receives it.
  const struct {
    const char* route;
    const char* body;
    const char* noticePath;
  } cases[] = {
      {"/api/config", R"({"model":{"model":"m-new"}})", kCarrierPath},
      {"/api/identity", R"({"name":"小满","pronoun":"她"})", "/api/phone/character/pack"},
  };
  for (const auto& c : cases) {
    // The day service and the supervisor live outside the inner block, so they outlast the server
    // and the journal can be read after it has gone.
    DaySim day;
    RecordingSupervisor sup;
    {
      DesktopServer s{{.dayPort = day.port(), .sup = &sup, .layOutBackend = true}};
      const RawResponse r = s.request("POST", c.route, {}, c.body);
      ASSERT_EQ(r.status, 200) << c.route << " " << r.body;
    }
    // Read once, with no polling: the notice must have arrived by the time the server's destructor
    // returned.
    EXPECT_EQ(day.journal(c.noticePath).size(), 1u) << c.route;
  }
}

}  // namespace
}  // namespace velkin
