/*
 * Builds, as plain text, the bash commands that find and end gateway and engine processes, and
 * splits up the list one of them prints. Each path from the settings passes through two layers:
 * literalProcessPattern makes it literal for pgrep and pkill, then shellQuote turns the result
 * into one bash word. Nothing is run or remembered here, and the commands do not check their paths
 * themselves.
 */
#include "conversation/gateway/gateway_processes.h"

#include "common/text.h"
#include "platform/bash_runner.h"
#include "platform/py_worker.h"

#include <fmt/format.h>

namespace velkin {

namespace {

constexpr std::string_view kRegexSpecials = "\\.[](){}*+?|^$";
constexpr std::string_view kThisUser = "-u \"$(id -u)\"";

std::string quotedGatewayPattern(const Config& cfg) {
  return shellQuote(literalProcessPattern(gatewayCommandText(cfg.root)));
}

std::string quotedEnginePattern(const Config& cfg) {
  return shellQuote(literalProcessPattern(cfg.profile + "/tavik"));
}

bool isAbsolute(const std::string& path) { return path.starts_with('/'); }

}  // namespace

std::string gatewayPython(const std::string& root) { return backendPython(root); }
std::string gatewayExecutable(const std::string& root) { return root + "/vendor/ridiri/.venv/bin/ridiri"; }
std::string gatewayCommandText(const std::string& root) { return gatewayExecutable(root) + " gateway run"; }

// The path "/opt/a.b" becomes "/opt/a\.b", so the dot no longer matches any character.
std::string literalProcessPattern(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (kRegexSpecials.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

bool processPatternsUsable(const Config& cfg) { return isAbsolute(cfg.root) && isAbsolute(cfg.profile); }

// pgrep exits with an error status when nothing matches, which is what makes the echo print NONE.
std::string strayCheckCommand(const Config& cfg) {
  return fmt::format("pgrep {} -af {} 2>/dev/null || echo NONE", kThisUser, quotedGatewayPattern(cfg));
}

// The loop ends early once neither pattern matches; 24 rounds of 0.25 s give the 6 s.
std::string cleanCommand(const Config& cfg) {
  const std::string g = quotedGatewayPattern(cfg);
  const std::string e = quotedEnginePattern(cfg);
  const std::string_view u = kThisUser;
  return fmt::format(
      "pkill {0} -TERM -f {1} 2>/dev/null; pkill {0} -TERM -f {2} 2>/dev/null; "
      "for i in $(seq 1 24); do pgrep {0} -f {1} >/dev/null 2>&1 || pgrep {0} -f {2} >/dev/null 2>&1 || break; "
      "sleep 0.25; done; "
      "pkill {0} -KILL -f {1} 2>/dev/null; pkill {0} -KILL -f {2} 2>/dev/null; sleep 0.3; "
      "echo -n 'survivors='; (pgrep {0} -f {1} 2>/dev/null; pgrep {0} -f {2} 2>/dev/null) | wc -l",
      u, g, e);
}

// With waitRounds 8 the processes get about 2 s before KILL.
std::string gatewayStopCommand(const Config& cfg, int waitRounds) {
  return fmt::format(
      "pkill {0} -TERM -f {1} 2>/dev/null; "
      "for i in $(seq 1 {2}); do pgrep {0} -f {1} >/dev/null 2>&1 || break; sleep 0.25; done; "
      "pkill {0} -KILL -f {1} 2>/dev/null; sleep 0.3; echo -n 'left='; pgrep {0} -f {1} 2>/dev/null | wc -l",
      kThisUser, quotedGatewayPattern(cfg), waitRounds);
}

std::vector<std::string> parseStrayList(std::string_view answer) {
  std::vector<std::string> entries;
  const std::string_view text = trimSpace(answer);
  if (text.empty() || text == "NONE") return entries;
  // "12 a\n34 b" gives "12 a" with start moved to 5, then "34 b" with start at 10, past the size
  // of 9, which ends the loop.
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    entries.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

}  // namespace velkin
