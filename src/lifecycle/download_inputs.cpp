/*
 * Collects the bootstrap downloads' inputs, taking each value from the environment first and from
 * the build's own pins second.
 */
#include "lifecycle/download_inputs.h"

#include "lifecycle/download_pins.h"

namespace velkin {

namespace {

// Empty for the two base addresses; the caller then leaves the name out of the map.
std::string_view builtInValue(std::string_view name) {
  if (name == "VELKIN_EXPECTED_SHA256") return kBuiltInBackendSha256;
  if (name == "VELKIN_UV_EXPECTED_SHA256") return kBuiltInUvSha256;
  return {};
}

}  // namespace

std::map<std::string, std::string> bootstrapDownloadInputs(const EnvLookup& env) {
  std::map<std::string, std::string> inputs;
  for (std::string_view name : kBootstrapDownloadVariables) {
    std::string value = envValue(env, name);
    if (value.empty()) value = builtInValue(name);
    if (!value.empty()) inputs.emplace(name, std::move(value));
  }
  return inputs;
}

}  // namespace velkin
