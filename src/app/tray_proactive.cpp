/*
 * Wraps the evaluation in a function, so the status is computed anew at each call.
 */
#include "app/tray_proactive.h"

#include "features/outreach/proactive_status.h"

namespace velkin {

std::function<Json()> trayProactiveStatusSource(Desktop& desk) {
  return [&desk] { return evaluateProactiveStatusWithTimeout(desk, kProactiveCallLimit); };
}

}  // namespace velkin
