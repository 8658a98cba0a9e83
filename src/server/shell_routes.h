// The shell routes: the program version, the native window's controls, page operations driven
// from outside (scroll, click, navigation, the display probe and its report) and quitting. The
// quit route runs the desktop's beforeQuit hook before it answers (the application wires the
// reunion capture, living/runtime/reunion_anchor.h, to it).
#pragma once

#include <string>
#include <string_view>

namespace velkin {

class Desktop;
class RouteTable;

void registerShellRoutes(RouteTable& table);

// Shows name as the title of the open window (blank names change nothing).
void syncWindowTitle(Desktop& desk, const std::string& name);

}  // namespace velkin
