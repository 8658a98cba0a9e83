/*
 * Takes the desktop off the machine in a fixed order: autostart, then the gateway and day service,
 * then the app-data entries, and last the registrations and program folder. handleUninstall runs
 * the whole chain from one UninstallContext, and the other functions are its steps, which can also
 * be called singly. Most failures inside a step are logged or dropped so that the next step still
 * runs, while an exception ends the chain.
 */
#include "lifecycle/uninstall.h"

#include "common/files.h"
#include "common/log.h"
#include "common/tasks.h"
#include "conversation/gateway/gateway_processes.h"
#include "lifecycle/native_setup.h"
#include "lifecycle/self_removal.h"
#include "living/runtime/day_runtime.h"
#include "platform/autostart.h"
#include "platform/bash_runner.h"

#include <exception>
#include <filesystem>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// 24 checks 0.25 s apart make about 6 s of waiting, which leaves room for the bash call itself
// within the 20 s limit.
constexpr int kQuietWaitRounds = 24;
constexpr auto kQuietStopLimit = 20s;

}  // namespace

void stopBackendForUninstall(const UninstallContext& context, int waitRounds, std::chrono::milliseconds limit) {
  if (processPatternsUsable(context.cfg)) {
    const BashResult r = runBash(context.host, context.cfg.distro, gatewayStopCommand(context.cfg, waitRounds), limit);
    if (!r.out.empty()) logf("uninstall: gateway {}", r.out);
  } else {
    logLine("uninstall: 网关进程清理已跳过：root 与 profile 须为绝对路径");
  }
  // Runs even when the gateway step was skipped or failed, because it does not depend on the
  // process patterns.
  context.day.stopV05Runtime({}, context.cfg);
}

void deleteAppDataEntries(const std::string& appDataDir, const std::vector<std::string>& names) {
  if (appDataDir.empty()) return;
  for (const std::string& name : names) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing, so one stuck entry does not
    // stop the rest.
    std::filesystem::remove_all(joinPath(appDataDir, name), ec);
  }
}

void removeRegistrationsAndProgram(const UninstallContext& context) {
  const Result<std::string> folder = programFolderForRemoval(context.executablePath, context.places);
  removeShortcutsAndUninstallEntry(context.places);
  // By now the shortcuts and the entry are already gone, so an error here leaves just the folder
  // behind.
  if (!folder.ok()) {
    logf("uninstall: {}", folder.error());
    return;
  }
  logf("uninstall: 稍后删除程序目录 {}", folder.value());
  scheduleSelfDeleteProgramDir(folder.value());
}

int handleUninstall(const UninstallContext& context) {
  try {
    (void)SetAutostart(false, AutostartPlace{context.places.autostartEntry, context.executablePath});
    stopBackendForUninstall(context, kQuietWaitRounds, kQuietStopLimit);
    deleteAppDataEntries(context.appDataDir, {"window.json", "webview", "panic.log"});
    removeRegistrationsAndProgram(context);
  } catch (const std::exception& e) {
    writePanic("uninstall", e.what(), "");
  } catch (...) {
    writePanic("uninstall", "unknown failure", "");
  }
  // An exception skips the remaining steps but still ends here, after its panic record is written.
  return 0;
}

}  // namespace velkin
