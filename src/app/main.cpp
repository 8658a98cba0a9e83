// Process entry: the mode from the command line, one instance per app-data folder, then the run.
#include "app/app.h"
#include "app/command_verbs.h"
#include "app/modes.h"
#include "common/files.h"
#include "common/log.h"
#include "platform/allocator.h"
#include "platform/app_data.h"
#include "platform/dpi.h"
#include "platform/instance_lock.h"
#include "platform/own_executable.h"
#include "platform/process.h"
#include "platform/quit_signals.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace velkin;

std::string executableName() {
  const std::string self = ownExecutablePath();
  return self.empty() ? "" : baseName(self);
}

// How long the orderly shutdown may take after a signal before the process ends regardless. Its
// steps have limits of their own (the gateway clean-up and the day service's stop run bash and
// Python, seconds each on a busy machine), so this only cuts a shutdown that hangs; it stays
// within the 90 s a session manager gives a process between SIGTERM and SIGKILL.
constexpr std::chrono::seconds kLastResortExit{60};

// SIGINT and SIGTERM are taken on one thread and close the quit channel (and the window); after
// that a last-resort timer ends the process if the orderly shutdown does not finish in time.
void watchSignals(App& app) {
  std::thread([&app] {
    while (const int sig = waitQuitSignal()) {
      if (!app.quit().closed()) logf("signal {}: quitting", sig);
      app.quitFromSignal();
      std::thread([] {
        std::this_thread::sleep_for(kLastResortExit);
        exitNow(0);
      }).detach();
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  tuneAllocator();
  enableDPIAwareness();
  ignoreSigpipe();
  if (auto st = installQuitSignals(); !st.ok()) logLine(st.error());

  const LaunchMode mode = parseLaunchMode(executableName(), std::vector<std::string>(argv + 1, argv + argc));
  if (mode.verb != CommandVerb::none) return runCommandVerb(mode.verb);

  // The wizard runs beside a desktop; every other mode keeps one desktop per app-data folder.
  InstanceLock lock(appDataDir());
  if (mode.startRoute != "setup" && !lock.acquireSingleton(mode.startRoute)) return 0;

  App app(mode, [&lock] { lock.releaseSingleton(); });
  watchSignals(app);
  const int status = app.runMain();
  lock.releaseSingleton();
  // Background tasks (the quit sequence, open connections) may still hold the application
  // object; the process ends here, after the orderly shutdown, without tearing it down under them.
  exitNow(status);
}
