/*
 * Builds command text only; running it is left to the callers. The commands are composed in
 * layers: the interpreter with its PYTHONPATH, then a script under the install root, then the
 * subcommand and its flags.
 */
#include "living/runtime/day_commands.h"

#include "living/world/world_editor_pattern.h"
#include "platform/bash_runner.h"
#include "platform/py_worker.h"
#include "platform/wsl_paths.h"

#include <fmt/format.h>

namespace velkin {

namespace {

// Assignments in front of a command apply to that command alone. The blank at the end separates
// them from the PYTHONPATH assignment that follows; both spellings are set because programs differ
// in which one they read.
constexpr std::string_view kLoopbackNoProxy = "NO_PROXY=127.0.0.1,localhost,::1 no_proxy=127.0.0.1,localhost,::1 ";

// PYTHONPATH=<root> <python>
std::string backendInterpreter(const Config& cfg) {
  return fmt::format("PYTHONPATH={} {}", shellQuote(cfg.root), shellQuote(backendPython(cfg.root)));
}

// PYTHONPATH=<root> <python> <root><script>
std::string backendScript(const Config& cfg, std::string_view script) {
  return fmt::format("{} {}", backendInterpreter(cfg), shellQuote(cfg.root + std::string(script)));
}

}  // namespace

std::string dayInitCommand(const Config& cfg) {
  return fmt::format("{} init --root {} --world-package wuting --lived-needs --json",
                     backendScript(cfg, kDayServiceScript), shellQuote(cfg.dayRoot));
}

std::string dayStartCommand(const Config& cfg) {
  return fmt::format("{}{} start --root {} --port {} --room-living --world-actions --ambient-events --json",
                     kLoopbackNoProxy, backendScript(cfg, kDayServiceScript), shellQuote(cfg.dayRoot), cfg.dayPort);
}

std::string toolsetFixCommand(const Config& cfg) {
  return fmt::format("{} --root {} --profile {} --apply --json", backendScript(cfg, kToolsetFixScript),
                     shellQuote(cfg.root), shellQuote(cfg.profile));
}

std::string dayStopCommand(const Config& cfg) {
  std::string command;
  if (!hasWindowsVolume(cfg.dayRoot)) {
    // The "|| true; " lets the editor's end below run even when the day script fails.
    command = fmt::format("{} stop --root {} >/dev/null 2>&1 || true; ", backendScript(cfg, kDayServiceScript),
                          shellQuote(cfg.dayRoot));
  }
  // The $(id -u) stands outside shellQuote because bash has to expand it; only the pattern is
  // literal.
  return command + fmt::format(R"SH(pkill -u "$(id -u)" -TERM -f {} 2>/dev/null || true)SH",
                               shellQuote(worldEditorPattern(cfg.editorPort)));
}

std::string livingStopCommand(const Config& cfg) {
  return fmt::format("{} stop --root {} 2>/dev/null || true", backendScript(cfg, kLivingStopScript),
                     shellQuote(cfg.dayRoot));
}

std::string livingWindowCommand(const Config& cfg, std::string_view program) {
  return fmt::format("{}{} -c {}", kLoopbackNoProxy, backendInterpreter(cfg), shellQuote(program));
}

}  // namespace velkin
