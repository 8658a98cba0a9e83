// The backend installation's pure parts: the bash text of a step, the step environment, the text
// shown for a step's output, where the script is found, the install state, the download inputs.
#include "common/files.h"
#include "lifecycle/bootstrap_script.h"
#include "lifecycle/bootstrap_step.h"
#include "lifecycle/download_inputs.h"
#include "lifecycle/install_state.h"
#include "support/fake_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Sets only what the cases vary, plus one fixed profile. The release version is not set here, yet
// the expected texts spell it out as v0.8.0, so they have to change along with it.
Config settings(std::string root, int port) {
  Config cfg;
  cfg.root = std::move(root);
  cfg.profile = "/home/ann/.velkin-rc1";
  cfg.port = port;
  return cfg;
}

// Covers two calls in a row: installStepEnvironment merges the settings with the download inputs,
// and bootstrapStepScript turns the result into one export line sorted by name and one bash line.
// Values and the script path are quoted, the step name is not, so it has to be a plain word.
TEST(InstallStepScript, ExportsSortedQuotedVariablesThenRunsTheStep) {
  struct Case {
    const char* name;
    Config cfg;
    StepEnvironment downloads;
    std::string scriptPath;
    const char* step;
    std::string text;
  };
  // Inside single quotes bash expands nothing, so $(id) stays text. A quote in a value closes the
  // quoting, adds an escaped quote and opens it again: o'neil becomes 'o'\''neil'. An empty
  // download input is left out, but port 0 is still exported. A Windows script path is first
  // turned into its /mnt/c form and then quoted.
  const Case cases[] = {
      {"plain", settings("/home/ann/velkin-v051", 8642), {}, "/home/ann/.local/share/velkin/bootstrap.sh", "source",
       "export VELKIN_API_PORT='8642' VELKIN_PROFILE='/home/ann/.velkin-rc1' VELKIN_RELEASE_VERSION='v0.8.0' "
       "VELKIN_ROOT='/home/ann/velkin-v051'\nbash '/home/ann/.local/share/velkin/bootstrap.sh' source"},
      {"a quote in the root, port 0", settings("/home/o'neil/velkin", 0), {}, "/opt/velkin/dist/bootstrap.sh", "verify",
       "export VELKIN_API_PORT='0' VELKIN_PROFILE='/home/ann/.velkin-rc1' VELKIN_RELEASE_VERSION='v0.8.0' "
       "VELKIN_ROOT='/home/o'\\''neil/velkin'\nbash '/opt/velkin/dist/bootstrap.sh' verify"},
      {"pins and bases, an empty one left out", settings("/r", 1),
       {{"VELKIN_UV_EXPECTED_SHA256", "ab"}, {"VELKIN_EXPECTED_SHA256", "cd"}, {"VELKIN_UV_BASE", ""},
        {"VELKIN_RELEASE_BASE", "https://x/$(id)"}},
       "/s.sh", "deps",
       "export VELKIN_API_PORT='1' VELKIN_EXPECTED_SHA256='cd' VELKIN_PROFILE='/home/ann/.velkin-rc1' "
       "VELKIN_RELEASE_BASE='https://x/$(id)' VELKIN_RELEASE_VERSION='v0.8.0' VELKIN_ROOT='/r' "
       "VELKIN_UV_EXPECTED_SHA256='ab'\nbash '/s.sh' deps"},
      {"the settings win over a download input of the same name", settings("/r", 2), {{"VELKIN_ROOT", "/elsewhere"}},
       "/s.sh", "start",
       "export VELKIN_API_PORT='2' VELKIN_PROFILE='/home/ann/.velkin-rc1' VELKIN_RELEASE_VERSION='v0.8.0' "
       "VELKIN_ROOT='/r'\nbash '/s.sh' start"},
      {"a Windows path", settings("/r", 3), {}, "C:\\Users\\Ann O'Neil\\AppData\\Local\\velkin\\bootstrap.sh", "binding",
       "export VELKIN_API_PORT='3' VELKIN_PROFILE='/home/ann/.velkin-rc1' VELKIN_RELEASE_VERSION='v0.8.0' "
       "VELKIN_ROOT='/r'\nbash '/mnt/c/Users/Ann O'\\''Neil/AppData/Local/velkin/bootstrap.sh' binding"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bootstrapStepScript(installStepEnvironment(c.cfg, c.downloads), c.scriptPath, c.step), c.text) << c.name;
  }
}

// stepDetail looks only at the first line that isn't blank, trimmed. It returns the detail of a
// JSON object when that is a text with content, otherwise the line itself, and the fallback when
// there is no such line.
TEST(InstallStepDetail, FirstLineDetailElseTheLineElseTheFallback) {
  // The x's take 150 bytes and each Chinese character 3. Three characters end at byte 159 and the
  // fourth would run to 162, so a cut at 160 has to step back to 159 to keep the text valid.
  const std::string longLine = std::string(150, 'x') + "雾汀小镇的清晨";  // a character across byte 160
  struct Case {
    std::string output;
    std::string detail;
  };
  // The first row shows that a later fail line doesn't change the detail. An empty detail, a
  // number and a list all fall back to the raw line. The row with \xff inside a detail is not
  // valid JSON, because JSON text must be UTF-8, so the line comes back byte for byte.
  const Case cases[] = {
      {R"({"step":"source","status":"running","detail":"准备源码 v0.8.0…"})" "\n"
       R"({"step":"source","status":"fail","detail":"解压失败"})",
       "准备源码 v0.8.0…"},
      {"\n  \r\n" R"(  {"step":"profile","status":"ok","detail":"配置已存在，保留不覆盖"}  )", "配置已存在，保留不覆盖"},
      {R"({"step":"deps","status":"ok","detail":""})", R"({"step":"deps","status":"ok","detail":""})"},
      {R"({"detail": 7})", R"({"detail": 7})"},
      {R"(["detail"])", R"(["detail"])"},
      {"Traceback (most recent call last):\nboom", "Traceback (most recent call last):"},
      {longLine, std::string(150, 'x') + "雾汀小"},
      {"\xff\xfe broken \xc3", "\xff\xfe broken \xc3"},
      {R"({"detail":"a)" "\xff" R"("})", R"({"detail":"a)" "\xff" R"("})"},
      {"", "TIMEOUT"},
      {" \n\t\n", "TIMEOUT"},
  };
  for (const Case& c : cases) EXPECT_EQ(stepDetail(c.output, "TIMEOUT"), c.detail) << c.output;

  // Failure is looked for in every line, not just the first. The match is on the exact text
  // without a space after the colon, as the next check shows, so the script must print its status
  // lines in that compact form.
  EXPECT_TRUE(stepOutputFailed("x\n{\"step\":\"source\",\"status\":\"fail\",\"detail\":\"\"}"));
  EXPECT_FALSE(stepOutputFailed("{\"step\":\"source\",\"status\": \"fail\"}"));
  // The word fail inside a detail doesn't count, only the status does.
  EXPECT_FALSE(stepOutputFailed(R"({"step":"source","status":"ok","detail":"fail"})"));
}

TEST(BootstrapScriptFile, TheFirstCopyThatExistsElseTheBuiltInOneWrittenWhole) {
  ASSERT_FALSE(embeddedBootstrapScript().empty());
  EXPECT_TRUE(embeddedBootstrapScript().starts_with("#!/usr/bin/env bash\n"));

  TempDir dir;
  // No file is ever created at this path. Only its folder matters for finding the script.
  const std::string exe = joinPath(dir.path(), "Programs/velkin/velkin");
  const std::string appData = joinPath(dir.path(), "appdata");
  // The dist folder exists but is empty for now. It also brings its parent into being, where the
  // copy beside the program is written later.
  ASSERT_TRUE(makeDirs(joinPath(dir.path(), "Programs/velkin/dist")).ok());
  ASSERT_TRUE(makeDirs(appData).ok());
  EXPECT_EQ(bootstrapScriptCandidates(exe, appData),
            (std::vector<std::string>{joinPath(dir.path(), "Programs/velkin/dist/bootstrap.sh"),
                                      joinPath(dir.path(), "Programs/velkin/bootstrap.sh"),
                                      joinPath(appData, "bootstrap.sh")}));
  // Without a program path there is no folder to look beside, so just the data folder remains.
  EXPECT_EQ(bootstrapScriptCandidates("", appData), std::vector<std::string>{joinPath(appData, "bootstrap.sh")});

  // None: the built-in text, whole, 0700.
  const std::string written = joinPath(appData, "bootstrap.sh");
  EXPECT_EQ(bootstrapScript(exe, appData).value(), written);
  EXPECT_EQ(readFile(written).bytes, embeddedBootstrapScript());
  EXPECT_EQ(fileMode(written), 0700u);
  // An existing copy is used as it is, never rewritten.
  ASSERT_TRUE(writeFileAtomic(written, "# an older copy\n", 0700).ok());
  EXPECT_EQ(bootstrapScript(exe, appData).value(), written);
  EXPECT_EQ(readFile(written).bytes, "# an older copy\n");
  // Beside the program, and in its dist folder first; a dangling link counts as there.
  const std::string beside = joinPath(dir.path(), "Programs/velkin/bootstrap.sh");
  // The copy in the data folder is still there, so this shows the order of the candidates and not
  // merely that a file is found.
  ASSERT_TRUE(writeFileAtomic(beside, "# beside\n").ok());
  EXPECT_EQ(bootstrapScript(exe, appData).value(), beside);
  const std::string dist = joinPath(dir.path(), "Programs/velkin/dist/bootstrap.sh");
  // The link's target doesn't exist, so the lookup must not follow links, or the copy beside the
  // program would win.
  ASSERT_EQ(::symlink("/nowhere/bootstrap.sh", dist.c_str()), 0);
  EXPECT_EQ(bootstrapScript(exe, appData).value(), dist);
  // Nothing there and nowhere to write: the write's error.
  EXPECT_FALSE(bootstrapScript("", joinPath(dir.path(), "missing")).ok());
}

// Times are passed in by the caller, so the test moves the clock by adding to t0 and never waits.
TEST(InstallStateRecord, BeforeDuringAndAfterARun) {
  const SystemTime t0 = std::chrono::system_clock::now();
  InstallState state;
  const Json pending = Json::array({{{"id", "source"}, {"status", "pending"}},
                                    {{"id", "deps"}, {"status", "pending"}},
                                    {{"id", "profile"}, {"status", "pending"}},
                                    {{"id", "binding"}, {"status", "pending"}},
                                    {{"id", "start"}, {"status", "pending"}},
                                    {{"id", "verify"}, {"status", "pending"}}});
  EXPECT_EQ(state.toJson(t0), (Json{{"running", false}, {"step", ""}, {"status", ""}, {"detail", ""}, {"error", ""},
                                    {"steps", pending}, {"elapsed", 0}}));

  // An empty result means the run was accepted. While one is running, tryBegin returns the current
  // state instead and leaves the run alone, so the updates below still belong to the first run.
  EXPECT_EQ(state.tryBegin(t0), std::nullopt);
  state.stepUpdate("source", "ok", "v0.8.0：37 个文件");
  state.stepUpdate("deps", "running", "执行中…");
  const std::optional<Json> busy = state.tryBegin(t0 + 5s);
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ((*busy)["running"], true);
  EXPECT_EQ((*busy)["step"], "deps");
  EXPECT_EQ((*busy)["steps"][0]["status"], "ok");
  EXPECT_EQ((*busy)["steps"][1]["status"], "running");
  EXPECT_EQ((*busy)["steps"][2]["status"], "pending");
  EXPECT_EQ((*busy)["elapsed"], 5);

  state.stepUpdate("deps", "fail", "找不到 uv");
  state.finishFailed("步骤 deps 失败");
  // Elapsed time is measured up to the time passed in, even after the run has ended, and cut to
  // whole seconds: 7900 ms gives 7.
  Json failed = state.toJson(t0 + 7900ms);
  EXPECT_EQ(failed["running"], false);
  EXPECT_EQ(failed["status"], "fail");
  EXPECT_EQ(failed["detail"], "找不到 uv");
  EXPECT_EQ(failed["error"], "步骤 deps 失败");
  EXPECT_EQ(failed["elapsed"], 7);

  // A new run: the steps start over; step and detail stay until the first step reports.
  EXPECT_EQ(state.tryBegin(t0 + 10s), std::nullopt);
  const Json again = state.toJson(t0 + 10s);
  EXPECT_EQ(again["steps"], pending);
  EXPECT_EQ(again["error"], "");
  EXPECT_EQ(again["status"], "running");
  EXPECT_EQ(again["detail"], "找不到 uv");
  for (std::string_view step : kInstallSteps) state.stepUpdate(step, "ok", "完成");
  state.finishOk();
  // finishOk replaces the last step's own detail with a closing text, whereas finishFailed above
  // kept the detail of the failed step and put its message in error.
  EXPECT_EQ(state.toJson(t0 + 11s)["detail"], "全部完成");
  EXPECT_EQ(state.toJson(t0 + 11s)["status"], "ok");
}

// Only known names are taken from the environment, so VELKIN_ROOT is ignored, and an empty value
// counts as not set.
TEST(InstallDownloadInputs, TheEnvironmentOverTheBuiltInPins) {
  const auto inputs = bootstrapDownloadInputs(envOf({{"VELKIN_RELEASE_BASE", "http://127.0.0.1:9/releases"},
                                                     {"VELKIN_UV_EXPECTED_SHA256", "abc"},
                                                     {"VELKIN_UV_BASE", ""},
                                                     {"VELKIN_ROOT", "/not/a/download/input"}}));
  EXPECT_EQ(inputs.at("VELKIN_RELEASE_BASE"), "http://127.0.0.1:9/releases");
  EXPECT_EQ(inputs.at("VELKIN_UV_EXPECTED_SHA256"), "abc");
  EXPECT_FALSE(inputs.contains("VELKIN_UV_BASE"));
  EXPECT_FALSE(inputs.contains("VELKIN_ROOT"));
  // This build pins nothing unless it was configured to.
  const auto none = bootstrapDownloadInputs(envOf({}));
  // A loop instead of a check for emptiness, so the test also holds in a build configured with
  // pins. It does rule out a built-in download base.
  for (const auto& [name, value] : none) EXPECT_TRUE(name.ends_with("_SHA256") && !value.empty()) << name;
}

}  // namespace
}  // namespace velkin
