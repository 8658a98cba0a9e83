// The route a process starts on: "" (the desktop), "install", or one of the two wizards,
// "setup" and "uninstall", which run on their own beside a desktop, in a small window that ends
// the program when it closes.
#pragma once

#include <string_view>

namespace velkin {

inline bool isWizardRoute(std::string_view startRoute) { return startRoute == "setup" || startRoute == "uninstall"; }

}  // namespace velkin
