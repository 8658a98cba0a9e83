// Uninstalling the desktop, shared by the quiet uninstall of the command line and the uninstall
// route: autostart off, the backend's gateway and day service stopped, the desktop's window and
// cache files deleted, and (when asked) the registrations removed and the program folder's
// removal scheduled. The backend profile is never touched, nor config.json unless the route's
// "clean_cache" mode asks.
#pragma once

#include "common/config.h"
#include "platform/install_places.h"

#include <chrono>
#include <string>
#include <vector>

namespace velkin {

class DayRuntime;
class WslHost;

struct UninstallContext {
  WslHost& host;
  DayRuntime& day;
  Config cfg;
  std::string appDataDir;
  std::string executablePath;  // "" when unknown
  InstallPlaces places;
};

// The gateways of the configured root: TERM, up to waitRounds checks 0.25 s apart, KILL; then the
// day service and world editor. Failures are ignored.
void stopBackendForUninstall(const UninstallContext& context, int waitRounds, std::chrono::milliseconds limit);

// Deletes these entries of the app-data folder (a folder with its contents); failures ignored.
void deleteAppDataEntries(const std::string& appDataDir, const std::vector<std::string>& names);

// Chooses the program folder while the uninstall entry still names it, removes the shortcuts and
// the entry, then schedules the folder's removal (or logs why it stays).
void removeRegistrationsAndProgram(const UninstallContext& context);

// The command line's quiet uninstall; returns the exit status (always 0). A failure inside is
// recorded in panic.log under "uninstall".
int handleUninstall(const UninstallContext& context);

}  // namespace velkin
