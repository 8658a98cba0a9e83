/*
 * Checks for the profile's settings file through the share, then runs a shell test for the Python
 * interpreter. A missing file ends the check without starting a shell.
 */
#include "conversation/profile/installed.h"

#include "common/config.h"
#include "common/log.h"
#include "platform/bash_runner.h"
#include "platform/wsl_host.h"

#include <thread>

namespace velkin {

bool installed(WslHost& host, const Config& cfg) { return installed(host, cfg, InstalledProbe{}); }

bool installed(WslHost& host, const Config& cfg, const InstalledProbe& probe) {
  if (!host.shareExists(host.sharePath(cfg.distro, cfg.profile + "/tavik/config.json"))) return false;
  // Both outcomes echo a word, so a missing interpreter is a normal "no" and is not retried; a
  // retry follows a failed run.
  const std::string script =
      "test -x " + shellQuote(cfg.root + "/vendor/ridiri/.venv/bin/python") + " && echo yes || echo no";
  constexpr int kTries = 2;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    const BashResult r = runBash(host, cfg.distro, script, probe.limit);
    if (r.ok()) {
      if (r.out == "yes") return true;
      logf("installed: venv 不存在（探测正常返回 no）");
      return false;
    }
    logf("installed: venv 探测第 {} 次失败（{}），{}后重试", attempt, r.error, attempt < kTries ? "3 秒" : "不再");
    if (attempt < kTries) std::this_thread::sleep_for(probe.retryPause);
  }
  logf("installed: WSL 探测失败，但 profile 存在，按已安装处理");
  return true;
}

}  // namespace velkin
