/*
 * Feeds a script to bash through the WSL host and sorts the outcome into output and error text;
 * shellQuote prepares values for use inside such scripts.
 */
#include "platform/bash_runner.h"

#include "common/text.h"
#include "platform/wsl_host.h"

namespace velkin {

BashResult runBash(WslHost& host, std::string_view distro, std::string_view script,
                   std::chrono::milliseconds limit) {
  if (limit.count() <= 0) limit = std::chrono::seconds(15);
  const ProcessResult r = host.run(WslCommand{std::string(distro), {"bash", "-s"}, std::string(script), false}, limit);
  if (r.timedOut) return {"", "TIMEOUT"};
  BashResult result{trimmed(host.decodeOutput(r.out)), ""};
  if (r.ok()) return result;
  const std::string stderrText = trimmed(host.decodeOutput(r.err));
  const bool exitedWithError = r.exited && r.exitCode != 0;
  // The run's own text covers a silent failure or a run that did not exit by itself.
  result.error = exitedWithError && !stderrText.empty() ? stderrText : removeNul(r.runError());
  return result;
}

std::string shellQuote(std::string_view value) {
  // For example, it's becomes 'it'\''s'.
  return std::string("'").append(replaceAll(value, "'", "'\\''")).append("'");
}

}  // namespace velkin
