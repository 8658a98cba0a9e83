// What the install steps download with, read once at start and handed to every step: the
// release's and uv's download bases, and the SHA-256 each download must match.
//
//   VELKIN_RELEASE_BASE, VELKIN_UV_BASE   no built-in value: the script's own https addresses
//   VELKIN_EXPECTED_SHA256                the backend release's pin
//   VELKIN_UV_EXPECTED_SHA256             the uv archive's pin for this build's architecture
//
// The pins default to what the build carries (lifecycle/download_pins.h.in); a variable that is
// set and not empty overrides its default. A pin left empty makes the steps refuse to download.
#pragma once

#include "platform/app_data.h"

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::array<std::string_view, 4> kBootstrapDownloadVariables = {
    "VELKIN_RELEASE_BASE", "VELKIN_UV_BASE", "VELKIN_EXPECTED_SHA256", "VELKIN_UV_EXPECTED_SHA256"};

// Variable name -> value, for every variable above that has a value.
std::map<std::string, std::string> bootstrapDownloadInputs(const EnvLookup& env);

}  // namespace velkin
