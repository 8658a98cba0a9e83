// An environment for tests: a lookup over a fixed set of variables.
#pragma once

#include "platform/app_data.h"

#include <map>
#include <string>

namespace velkin {

inline EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace velkin
