/*
 * Carries one installation from finding the script to handing over to the gateway supervisor.
 * installRunFor gathers what the run needs, runInstall guards it, and runSteps sends each step
 * through runStep, which writes both its start and its outcome to the install state. The page
 * learns of progress through that state alone, so each way out of a run has to finish it.
 */
#include "lifecycle/install_run.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/log.h"
#include "common/text.h"
#include "conversation/gateway/supervisor.h"
#include "lifecycle/bootstrap_script.h"
#include "lifecycle/install_state.h"
#include "lifecycle/lifecycle.h"
#include "server/desktop.h"

#include <stdexcept>

namespace velkin {

namespace {

// How much of a failed step's output goes to the process log.
constexpr std::size_t kLoggedOutputBytes = 4000;

// Runs one step; false when it failed (the state then names it "fail").
bool runStep(const InstallRun& run, const std::string& script, const StepEnvironment& env, std::string_view step,
             const std::string& distro) {
  run.state.stepUpdate(step, "running", "执行中…");
  const BashResult result = runBootstrapStep(run.wsl, distro, script, step, env, run.stepLimit);
  // Two separate signs of failure: bash itself reports an error, or the script exits normally
  // after printing a "fail" progress line.
  if (!result.ok() || stepOutputFailed(result.out)) {
    logf("install: 步骤 {} 失败（{}）：{}", step, result.error.empty() ? "fail" : shortErr(result.error),
         cutBytes(result.out, kLoggedOutputBytes));
    run.state.stepUpdate(step, "fail", stepDetail(result.out, shortErr(result.error)));
    return false;
  }
  run.state.stepUpdate(step, "ok", stepDetail(result.out, "完成"));
  return true;
}

void runSteps(const InstallRun& run) {
  const Result<std::string> script = bootstrapScript(run.executablePath, run.appDataDir);
  if (!script.ok()) {
    logf("install: 找不到安装脚本：{}", script.error());
    run.state.finishFailed("找不到安装脚本：" + shortErr(script.error()));
    return;
  }
  // One snapshot serves all six steps, so a setting changed midway cannot split a run between two
  // roots or profiles.
  const Config cfg = run.config.current();
  const StepEnvironment env = installStepEnvironment(cfg, run.downloadInputs);
  logf("install: 开始部署（{}，根目录 {}）", script.value(), cfg.root);
  // The limit applies per step: at the default 900 seconds, six steps may take up to 90 minutes.
  // If "deps" fails, "source" stays ok and the last four stay pending.
  for (std::string_view step : kInstallSteps) {
    if (!runStep(run, script.value(), env, step, cfg.distro)) {
      run.state.finishFailed(std::string("步骤 ").append(step).append(" 失败"));
      return;
    }
  }
  run.state.finishOk();
  logLine("install: 六步部署已完成，重新配置网关");
  Supervisor& sup = run.sup;
  // The settings are read again here, so changes made during the run reach the gateway.
  run.inBackground("install.reconfigure", [&sup, current = run.config.current()] { sup.Reconfigure(current); });
}

}  // namespace

InstallRun installRunFor(Desktop& desk) {
  Lifecycle& lifecycle = desk.lifecycle();
  return InstallRun{.state = lifecycle.install(),
                    .wsl = desk.wsl(),
                    .sup = desk.sup(),
                    .config = desk.config(),
                    .executablePath = desk.executablePath(),
                    .appDataDir = desk.appDataDir(),
                    .downloadInputs = desk.bootstrapDownloads(),
                    .stepLimit = lifecycle.installStepLimit(),
                    .inBackground = [&lifecycle](std::string name, std::function<void()> fn) {
                      lifecycle.inBackground(std::move(name), std::move(fn));
                    }};
}

void runInstall(const InstallRun& run) {
  try {
    runSteps(run);
  } catch (const std::exception& e) {
    // Without this the state would stay running and tryBegin would turn away every later install.
    run.state.finishFailed("部署中断：" + shortErr(e.what()));
    throw;
  }
}

}  // namespace velkin
