/*
 * Turns the executable's name and the arguments into a LaunchMode: the name may pick a route,
 * flags may replace it, and a last pass decides on hiding. A verb ends the parse at once, because
 * main then runs that command and returns without building an App.
 */
#include "app/modes.h"

#include "common/text.h"

namespace velkin {

LaunchMode parseLaunchMode(const std::string& exeName, const std::vector<std::string>& args) {
  LaunchMode mode;
  const std::string exe = toLowerUnicode(exeName);
  if (exe.find("setup") != std::string::npos || exe.find("install") != std::string::npos) {
    mode.startRoute = "setup";
  }
  // The last route flag wins, also over the name: "setup.exe" with --uninstall-ui gives
  // "uninstall".
  for (const auto& raw : args) {
    const std::string arg = toLowerUnicode(trimSpace(raw));
    if (arg == "--setup") {
      mode.startRoute = "setup";
    } else if (arg == "--install-ui") {
      mode.startRoute = "install";
    } else if (arg == "--uninstall-ui") {
      mode.startRoute = "uninstall";
    } else if (arg == "/silent" || arg == "/verysilent" || arg == "--silent-setup" || arg == "--silent-install") {
      mode.verb = CommandVerb::silentSetup;
      return mode;
    } else if (arg == "--uninstall") {
      mode.verb = CommandVerb::uninstall;
      return mode;
    }
  }
  for (const auto& arg : args) {
    if (arg == "--hidden" || arg == "--tray" || arg == "-h") {
      // A start route outranks hiding, so --setup with --tray leaves hidden false.
      if (mode.startRoute.empty()) mode.hidden = true;
      break;
    }
  }
  return mode;
}

}  // namespace velkin
