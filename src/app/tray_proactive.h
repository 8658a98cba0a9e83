// What the tray's letter poller reads as the proactive status: a full evaluation with the
// poller's per-call limit (1.15 s), the same status the proactive route and the talk presence see.
#pragma once

#include "common/json.h"

#include <functional>

namespace velkin {

class Desktop;

// For TrayDeps::proactiveStatus; the desktop must outlive the function.
std::function<Json()> trayProactiveStatusSource(Desktop& desk);

}  // namespace velkin
