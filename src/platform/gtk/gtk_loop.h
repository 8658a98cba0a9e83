// Running work on the GTK thread from any other thread.
#pragma once

#include <functional>

namespace velkin {

// Queues fn to run once on the GTK main loop; returns at once.
void postToGtk(std::function<void()> fn);

// Runs fn on the GTK main loop and waits for it; false when it did not run within the bound
// (the loop is busy or gone).
bool runOnGtk(const std::function<void()>& fn, int boundMs = 2000);

}  // namespace velkin
