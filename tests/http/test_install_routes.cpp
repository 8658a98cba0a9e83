// POST /api/install and /api/install/state over HTTP. Most tests run a fake bootstrap script of
// their own from the program's dist folder (the desktop is told its executable lies beside it)
// with a recording supervisor; the last one installs a fresh backend with the script the program
// carries, from the stand-in release endpoint.
#include "common/config_store.h"
#include "common/files.h"
#include "lifecycle/bootstrap_script.h"
#include "support/desktop_fixture.h"
#include "support/raw_http.h"
#include "support/recording_supervisor.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

using StepBodies = std::map<std::string, std::string>;

// A program folder with dist/bootstrap.sh: a bash script whose steps print what the test says
// (each by default one ok line "<step> 完成") and that records its environment.
class FakeProgram {
 public:
  explicit FakeProgram(const StepBodies& steps = {}) {
    std::string script =
        "#!/bin/bash\nenv | grep -E '^VELKIN_(API_PORT|PROFILE|RELEASE_VERSION|ROOT|RELEASE_BASE|UV_BASE|EXPECTED_SHA256|"
        "UV_EXPECTED_SHA256)=' | sort >\"$(dirname \"$0\")/env-$1\"\ncase \"$1\" in\n";
    for (const char* step : {"source", "deps", "profile", "binding", "start", "verify"}) {
      const auto it = steps.find(step);
      const std::string body = it != steps.end() ? it->second
                                                : std::string("echo '{\"step\":\"") + step +
                                                      "\",\"status\":\"ok\",\"detail\":\"" + step + " 完成\"}'";
      script += std::string("  ") + step + ")\n    " + body + "\n    ;;\n";
    }
    script += "esac\n";
    EXPECT_TRUE(makeDirs(joinPath(dir_.path(), "dist")).ok());
    EXPECT_TRUE(writeFileAtomic(joinPath(dir_.path(), "dist/bootstrap.sh"), script, 0700).ok());
  }
  std::string executable() const { return joinPath(dir_.path(), "velkin"); }
  std::string folder() const { return dir_.path(); }
  // What the step saw of the VELKIN_ variables, one NAME=value a line.
  std::string environmentOf(const std::string& step) const { return readFile(joinPath(folder(), "dist/env-" + step)).bytes; }

 private:
  TempDir dir_;
};

Json stateOf(DesktopServer& s) { return Json::parse(s.request("GET", "/api/install/state").body); }

// Polls the state until the run has ended.
// The limit only guards against a hang: on a loaded machine a run of six quick steps was still at
// its last after 30 s.
Json finishedState(DesktopServer& s, std::chrono::milliseconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  Json state = stateOf(s);
  while (state["running"] == true && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
    state = stateOf(s);
  }
  return state;
}

std::vector<std::string> stepStatuses(const Json& state) {
  std::vector<std::string> out;
  for (const Json& step : state["steps"]) out.push_back(step["id"].get<std::string>() + ":" + step["status"].get<std::string>());
  return out;
}

DesktopOptions withProgram(const FakeProgram& program, RecordingSupervisor& sup) {
  DesktopOptions options;
  options.cfg.distro = "";
  options.cfg.root = "/home/o'neil/velkin-v051";
  options.cfg.port = 0;
  options.sup = &sup;
  options.localWsl = true;
  options.executablePath = program.executable();
  options.bootstrapDownloads = {{"VELKIN_EXPECTED_SHA256", std::string(64, 'e')}};
  return options;
}

TEST(InstallRoutes, StateBeforeAnyRunAndTheMethods) {
  DesktopServer s;
  for (const char* method : {"GET", "POST", "PUT"}) {
    const RawResponse r = s.request(method, "/api/install/state");
    EXPECT_EQ(r.status, 200) << method;
    const Json state = Json::parse(r.body);
    EXPECT_EQ(state["running"], false);
    for (const char* key : {"step", "status", "detail", "error"}) EXPECT_EQ(state[key], "") << key;
    EXPECT_EQ(stepStatuses(state), (std::vector<std::string>{"source:pending", "deps:pending", "profile:pending",
                                                             "binding:pending", "start:pending", "verify:pending"}));
  }
  for (const char* method : {"GET", "PUT", "DELETE"}) {
    const RawResponse r = s.request(method, "/api/install");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(Json::parse(r.body), (Json{{"ok", false}}));
  }
}

TEST(InstallRoutes, SixOkStepsReconfigureTheGatewayOnce) {
  FakeProgram program;
  RecordingSupervisor sup;
  DesktopServer s(withProgram(program, sup));
  const RawResponse r = s.request("POST", "/api/install");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Json::parse(r.body), (Json{{"ok", true}, {"started", true}}));
  const Json state = finishedState(s);
  EXPECT_EQ(state["status"], "ok");
  EXPECT_EQ(state["detail"], "全部完成");
  EXPECT_EQ(state["step"], "verify");
  EXPECT_EQ(state["error"], "");
  EXPECT_EQ(stepStatuses(state), (std::vector<std::string>{"source:ok", "deps:ok", "profile:ok", "binding:ok",
                                                           "start:ok", "verify:ok"}));
  s.lifecycle().joinAll();
  EXPECT_EQ(sup.reconfigures.load(), 1);
  EXPECT_EQ(sup.lastConfig(), s.desk().config().current());
  // Every step gets the settings, port 0 as "0", the quote intact, and the download pins.
  EXPECT_EQ(program.environmentOf("verify"),
            "VELKIN_API_PORT=0\nVELKIN_EXPECTED_SHA256=" + std::string(64, 'e') +
                "\nVELKIN_PROFILE=/root/.velkin-rc1\nVELKIN_RELEASE_VERSION=v0.8.0\nVELKIN_ROOT=/home/o'neil/velkin-v051\n");
}

TEST(InstallRoutes, AFailedStepEndsTheRunWithItsDetail) {
  struct Case {
    const char* name;
    std::string sourceBody;
    std::string detail;
  };
  const Case cases[] = {
      {"running, then fail, exit 1",
       R"(echo '{"step":"source","status":"running","detail":"准备源码 v0.8.0…"}'; )"
       R"(echo '{"step":"source","status":"fail","detail":"下载失败"}'; exit 1)",
       "准备源码 v0.8.0…"},
      {"a fail line, exit 0", R"(echo '{"step":"source","status":"fail","detail":"需要 curl"}'; exit 0)", "需要 curl"},
      {"a stray line first", R"(echo 'bash: line 3: unzip: command not found'; exit 127)",
       "bash: line 3: unzip: command not found"},
      {"nothing printed, an error", R"(echo '/usr/lib/x/y: permission denied' >&2; exit 3)", "y: permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProgram program(StepBodies{{"source", c.sourceBody}});
    RecordingSupervisor sup;
    DesktopServer s(withProgram(program, sup));
    ASSERT_EQ(Json::parse(s.request("POST", "/api/install").body)["started"], true);
    const Json state = finishedState(s);
    EXPECT_EQ(state["status"], "fail");
    EXPECT_EQ(state["step"], "source");
    EXPECT_EQ(state["detail"], c.detail);
    EXPECT_EQ(state["error"], "步骤 source 失败");
    EXPECT_EQ(stepStatuses(state), (std::vector<std::string>{"source:fail", "deps:pending", "profile:pending",
                                                             "binding:pending", "start:pending", "verify:pending"}));
    s.lifecycle().joinAll();
    EXPECT_EQ(sup.reconfigures.load(), 0);
  }
}

TEST(InstallRoutes, AStepPastItsLimitShowsTimeout) {
  FakeProgram program(StepBodies{{"deps", "sleep 30"}});
  RecordingSupervisor sup;
  DesktopOptions options = withProgram(program, sup);
  // Long enough for the quick steps on a loaded machine (a source step of one echo took over
  // 600 ms there), far below the hanging step's 30 s.
  options.installStepLimit = 10s;
  DesktopServer s(options);
  s.request("POST", "/api/install");
  const Json state = finishedState(s);
  EXPECT_EQ(state["step"], "deps");
  EXPECT_EQ(state["detail"], "TIMEOUT");
  EXPECT_EQ(state["error"], "步骤 deps 失败");
  EXPECT_EQ(stepStatuses(state)[0], "source:ok");
}

TEST(InstallRoutes, ASecondStartWaitsForTheRunningOne) {
  FakeProgram program(StepBodies{{"deps", R"(while [ ! -e "$(dirname "$0")/go" ]; do sleep 0.05; done; echo '{"step":"deps","status":"ok","detail":"ok"}')"}});
  RecordingSupervisor sup;
  DesktopServer s(withProgram(program, sup));
  ASSERT_EQ(Json::parse(s.request("POST", "/api/install").body)["started"], true);
  Json state = stateOf(s);
  for (int i = 0; i < 200 && state["step"] != "deps"; ++i) {
    std::this_thread::sleep_for(25ms);
    state = stateOf(s);
  }
  const RawResponse second = s.request("POST", "/api/install");
  EXPECT_EQ(second.status, 200);
  const Json refused = Json::parse(second.body);
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["reason"], "已在安装中");
  EXPECT_EQ(refused["state"]["running"], true);
  EXPECT_EQ(refused["state"]["step"], "deps");
  EXPECT_EQ(refused["state"]["steps"][0]["status"], "ok");
  ASSERT_TRUE(writeFileAtomic(joinPath(program.folder(), "dist/go"), "").ok());
  EXPECT_EQ(finishedState(s)["status"], "ok");
  s.lifecycle().joinAll();
  EXPECT_EQ(sup.reconfigures.load(), 1) << "one run, one reconfiguration";
}

TEST(InstallRoutes, TheDistCopyIsPreferredAndTheBuiltInOneWrittenWhenNoneExists) {
  FakeProgram program;
  RecordingSupervisor sup;
  DesktopServer s(withProgram(program, sup));
  ASSERT_TRUE(writeFileAtomic(joinPath(s.appDir(), "bootstrap.sh"), "echo '{\"detail\":\"app-data copy\"}'\n", 0700).ok());
  s.request("POST", "/api/install");
  EXPECT_EQ(finishedState(s)["steps"][0]["status"], "ok");
  EXPECT_NE(program.environmentOf("source"), "") << "the dist copy ran";

  // No copy anywhere: the built-in script is written to the app-data folder, whole and 0700, and
  // run there (the scripted host has no such distribution, so its first step fails).
  DesktopServer bare({.sup = &sup});
  const std::string written = joinPath(bare.appDir(), "bootstrap.sh");
  bare.request("POST", "/api/install");
  const Json state = finishedState(bare);
  EXPECT_EQ(readFile(written).bytes, embeddedBootstrapScript());
  EXPECT_EQ(fileMode(written), 0700u);
  EXPECT_EQ(state["error"], "步骤 source 失败");
  EXPECT_EQ(state["detail"], "There is no distribution with the supplied name.");
}

// The script the program carries, over HTTP, into a fresh root and profile, from the test's own
// loopback release: six ok steps, then the gateway answers with the key the binding step made.
TEST(InstallRoutes, TheBuiltInScriptInstallsAFreshBackend) {
  ReleaseSim rel;
  TempDir home;
  const std::string uvBin = joinPath(home.path(), "uv-bin");
  ASSERT_TRUE(makeDirs(uvBin).ok());
  writeFakeUvBin(uvBin);
  ASSERT_TRUE(makeDirs(joinPath(home.path(), "tmp")).ok());
  RecordingSupervisor sup;
  DesktopOptions options;
  options.cfg.distro = "";
  options.cfg.root = joinPath(home.path(), "velkin-v051");
  options.cfg.profile = joinPath(home.path(), ".velkin-rc1");
  options.cfg.port = closedLoopbackPort();
  options.sup = &sup;
  options.childEnv = {{"HOME", home.path()},
                      {"PATH", uvBin + ":/usr/bin:/bin"},
                      {"TMPDIR", joinPath(home.path(), "tmp")},
                      {"XDG_STATE_HOME", joinPath(home.path(), "state")},
                      {"VELKIN_REPO", joinPath(home.path(), "no-repo")}};
  options.bootstrapDownloads = {{"VELKIN_RELEASE_BASE", rel.releaseBase()},
                                {"VELKIN_UV_BASE", rel.uvBase()},
                                {"VELKIN_EXPECTED_SHA256", rel.releaseSha256("v0.8.0")}};
  ProcessesEndedOnExit gateway(options.cfg.root + "/vendor/ridiri/.venv/bin/ridiri gateway run");
  DesktopServer s(options);
  s.request("POST", "/api/install");
  const Json state = finishedState(s, 240s);
  ASSERT_EQ(state["status"], "ok") << state.dump();
  EXPECT_EQ(stepStatuses(state), (std::vector<std::string>{"source:ok", "deps:ok", "profile:ok", "binding:ok",
                                                           "start:ok", "verify:ok"}));
  EXPECT_EQ(state["steps"].size(), 6u);
  EXPECT_EQ(rel.journal("/releases/v0.8.0/velkin-v0.8.0.zip").size(), 1u);
  s.lifecycle().joinAll();
  EXPECT_EQ(sup.reconfigures.load(), 1);

  const std::string env = readFile(joinPath(options.cfg.profile, ".env")).bytes;
  const std::string key = env.substr(env.find("API_SERVER_KEY=") + 15, 32);
  const RawResponse models = rawExchange(options.cfg.port, "GET /v1/models HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                                               key + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(models.status, 200);
  EXPECT_TRUE(fileExists(joinPath(home.path(), "state/velkin/velkin-gateway-" + std::to_string(options.cfg.port) + ".log")));
}

}  // namespace
}  // namespace velkin
