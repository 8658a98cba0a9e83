/*
 * Builds the script that starts the gateway and opens the gateway's log. The environment and
 * arguments set here go through buildLaunchScript; writeGatewayScript stores the result in the log
 * folder, and openGatewayLog hands out the log for appending.
 */
#include "conversation/gateway/gateway_launch_files.h"

#include "common/clock.h"
#include "conversation/gateway/gateway_processes.h"
#include "platform/launch_script.h"

#include <map>
#include <vector>

namespace velkin {

namespace {

constexpr const char* kLaunchName = "gateway";

std::map<std::string, std::string> gatewayEnvironment(const Config& cfg) {
  // Loopback addresses bypass a proxy; both spellings are set because programs differ in which one
  // they read.
  return {{"NO_PROXY", "127.0.0.1,localhost,::1"},
          {"no_proxy", "127.0.0.1,localhost,::1"},
          {"RIDIRI_HOME", cfg.profile},
          {"PYTHONPATH", cfg.root}};
}

std::vector<std::string> gatewayArguments(const Config& cfg) {
  return {gatewayPython(cfg.root), gatewayExecutable(cfg.root), "gateway", "run"};
}

}  // namespace

Result<std::string> gatewayScript(const std::string& logDir, const Config& cfg) {
  return buildLaunchScript(launchStateDir(logDir), kLaunchName, cfg.root, gatewayEnvironment(cfg), gatewayArguments(cfg));
}

Status writeGatewayScript(const std::string& logDir, const Config& cfg) {
  const Result<std::string> script = gatewayScript(logDir, cfg);
  // A failed build returns before the write, so an existing gateway.sh stays as it is.
  if (!script.ok()) return Error{script.error()};
  return writeFileAtomic(joinPath(logDir, "gateway.sh"), script.value(), 0600);
}

// The caller owns the returned descriptor; a start line that cannot be written is ignored.
Result<UniqueFd> openGatewayLog(const std::string& logDir, std::chrono::system_clock::time_point now) {
  Result<UniqueFd> log = openForAppend(joinPath(logDir, "gateway.log"));
  if (!log.ok()) return log;
  (void)writeAllToFd(log.value().get(), "\n=== gateway start " + rfc3339Local(now) + " ===\n");
  return log;
}

}  // namespace velkin
