// The one quit path of the routes that end the process (launch, uninstall, update install),
// taken after their reply has gone.
#pragma once

#include <chrono>

namespace velkin {

class Desktop;

// After the delay, on a task of its own: closes the quit channel, shuts the desktop down (tray,
// window, supervisor, sidecar) and exits with status 0. With markUpdating, the window loop is
// told first that the window's end now quits rather than hiding to the tray.
void quitAfter(Desktop& desk, std::chrono::milliseconds delay, bool markUpdating = false);

}  // namespace velkin
