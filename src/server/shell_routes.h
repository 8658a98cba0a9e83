// The shell routes: the program version, the native window's controls, page operations driven
// from outside (scroll, click, navigation, the display probe and its report) and quitting.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

class Desktop;
class RouteTable;

void registerShellRoutes(RouteTable& table);

// Shows name as the title of the open window (blank names change nothing).
void syncWindowTitle(Desktop& desk, const std::string& name);

// Asks the day service to capture the reunion anchor; bounded by about 240 + 380 ms.
void captureReunionAnchorBeforeQuit(Desktop& desk);

}  // namespace velkin
