// One step of the bootstrap script, run inside the distribution: its environment, the bash text
// that runs it, the run itself, and the short text the install state shows for it.
//
// The script prints one JSON progress line per event ({"step","status","detail"}); a step that did
// work starts with a "running" line, one that found its work done prints a single "ok" line.
#pragma once

#include "common/config.h"
#include "platform/bash_runner.h"

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace velkin {

class WslHost;

// The release a run installs.
inline constexpr std::string_view kBackendReleaseVersion = "v0.8.0";
// How long one step may run.
inline constexpr std::chrono::milliseconds kInstallStepLimit = std::chrono::seconds(900);

using StepEnvironment = std::map<std::string, std::string>;

// VELKIN_RELEASE_VERSION (the release above), VELKIN_ROOT and VELKIN_PROFILE (the settings),
// VELKIN_API_PORT (the gateway port in decimal, "0" for 0), then the download inputs
// (download_inputs.h) that have a value.
StepEnvironment installStepEnvironment(const Config& cfg, const StepEnvironment& downloadInputs);

// Two lines: "export NAME='value' ..." (names in byte order, each value one quoted shell word),
// then "bash '<script's path inside the distribution>' <step>".
std::string bootstrapStepScript(const StepEnvironment& env, std::string_view scriptPath, std::string_view step);

// Runs one step in the distribution under the limit: the cleaned, trimmed standard output, and
// the run's error (standard error or the exit text; "TIMEOUT" at the limit, with no output).
BashResult runBootstrapStep(WslHost& host, std::string_view distro, std::string_view scriptPath,
                            std::string_view step, const StepEnvironment& env, std::chrono::milliseconds limit);

// True when the output holds a "fail" progress line ("status":"fail" anywhere in it).
bool stepOutputFailed(std::string_view output);

// The text shown for a step: of its output's first line that is not blank, the "detail" member
// when that line is a JSON object with a non-empty string there, else the line itself, trimmed
// and cut to 160 bytes (never inside a character); the fallback when no line has text.
std::string stepDetail(std::string_view output, std::string_view fallback);

}  // namespace velkin
