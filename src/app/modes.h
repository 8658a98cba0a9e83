// The process's mode, from the executable's name and the command line.
#pragma once

#include <string>
#include <vector>

namespace velkin {

enum class CommandVerb { none, silentSetup, uninstall };

struct LaunchMode {
  std::string startRoute;  // "", "setup", "install" or "uninstall"
  bool hidden = false;     // tray only until a navigation
  CommandVerb verb = CommandVerb::none;
};

// exeName is the base name of the running executable ("" when unknown); args exclude argv[0].
LaunchMode parseLaunchMode(const std::string& exeName, const std::vector<std::string>& args);

}  // namespace velkin
