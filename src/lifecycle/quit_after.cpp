/*
 * The quit runs as a guarded background task that captures desk by reference, so the Desktop must
 * outlive the delay and the steps after it.
 */
#include "lifecycle/quit_after.h"

#include "common/quit_channel.h"
#include "common/tasks.h"
#include "server/desktop.h"

#include <thread>

namespace velkin {

void quitAfter(Desktop& desk, std::chrono::milliseconds delay, bool markUpdating) {
  spawnGuarded("lifecycle.quit", [&desk, delay, markUpdating] {
    std::this_thread::sleep_for(delay);
    if (markUpdating) desk.markUpdating();
    desk.quit().close();
    desk.shutdown();
    desk.exitProcess(0);
  });
}

}  // namespace velkin
