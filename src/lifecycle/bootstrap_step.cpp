/*
 * Builds and runs the shell text for one install step and reads what it printed.
 * installStepEnvironment gathers the variables, bootstrapStepScript puts them in an export line
 * ahead of the bash call, and stepOutputFailed and stepDetail turn the output into a verdict and a
 * message.
 */
#include "lifecycle/bootstrap_step.h"

#include "common/json.h"
#include "common/text.h"
#include "platform/wsl_paths.h"

namespace velkin {

namespace {

constexpr std::size_t kDetailLineBytes = 160;

// The first line of the output with text in it, trimmed; empty when there is none.
std::string_view firstTextLine(std::string_view output) {
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = trimSpace(output.substr(0, end));
    if (!line.empty()) return line;
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

StepEnvironment installStepEnvironment(const Config& cfg, const StepEnvironment& downloadInputs) {
  StepEnvironment env;
  // Empty inputs are left out of the export line. The assignments after the loop replace inputs of
  // the same name, so they must stay below it.
  for (const auto& [name, value] : downloadInputs) {
    if (!value.empty()) env[name] = value;
  }
  env["VELKIN_RELEASE_VERSION"] = std::string(kBackendReleaseVersion);
  env["VELKIN_ROOT"] = cfg.root;
  env["VELKIN_PROFILE"] = cfg.profile;
  env["VELKIN_API_PORT"] = std::to_string(cfg.port);
  return env;
}

std::string bootstrapStepScript(const StepEnvironment& env, std::string_view scriptPath, std::string_view step) {
  std::string text = "export";
  for (const auto& [name, value] : env) text.append(" ").append(name).append("=").append(shellQuote(value));
  text.append("\nbash ").append(shellQuote(wslPath(scriptPath))).append(" ").append(step);
  return text;
}

BashResult runBootstrapStep(WslHost& host, std::string_view distro, std::string_view scriptPath,
                            std::string_view step, const StepEnvironment& env, std::chrono::milliseconds limit) {
  return runBash(host, distro, bootstrapStepScript(env, scriptPath, step), limit);
}

// A plain text search over the whole output; the mark counts only when no blank follows its colon.
bool stepOutputFailed(std::string_view output) { return output.find(R"("status":"fail")") != std::string_view::npos; }

std::string stepDetail(std::string_view output, std::string_view fallback) {
  const std::string_view line = firstTextLine(output);
  if (line.empty()) return std::string(fallback);
  // With {"status":"fail","detail":"no disk"} as the first text line the result is "no disk". A
  // line without a usable detail is returned itself, held to 160 bytes.
  if (auto doc = outputObject(line)) {
    const Json* detail = jsonMember(*doc, "detail");
    if (detail != nullptr && detail->is_string() && !detail->get<std::string>().empty()) return detail->get<std::string>();
  }
  return std::string(wholeRunesWithin(line, kDetailLineBytes));
}

}  // namespace velkin
