// The desktop installs itself: the running program is copied into an install folder under the
// user's home with the bootstrap script and the icon beside it; menu, desktop and uninstall
// entries are written, and autostart is set as chosen. Every place comes from InstallPlaces.
//
// Install folder layout: velkin (0755), icon.ico (0644), dist/bootstrap.sh (0700).
// Menu entries (0644): velkin.desktop and velkin-uninstall.desktop; the desktop shortcut is
// velkin.desktop (0755). The uninstall entry (NoDisplay, 0600 like every state file) records the
// ten values of an installed application as X-Velkin-<Value> keys; its X-Velkin-InstallLocation
// names the install.
#pragma once

#include "common/result.h"
#include "platform/install_places.h"

#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::string_view kInstalledProgramName = "velkin";

// What an install needs besides the choice.
struct SetupContext {
  InstallPlaces places;
  std::string executablePath;  // the running program ("" when unknown)
  std::string appDataDir;      // the desktop holding its lock is ended before the copy
};

struct SetupChoice {
  std::string folder;  // blank or ".": defaultInstallDir
  bool desktopShortcut = true;
  bool autostart = false;
};

// X-Velkin-InstallLocation of the uninstall entry when it is readable and not blank (trimmed,
// cleaned), else the places' default folder.
std::string defaultInstallDir(const InstallPlaces& places);
// The entry's recorded install folder ("" when there is no entry or no value).
std::string recordedInstallLocation(const InstallPlaces& places);

// Copies source to destination through <destination>.tmp, keeping the previous file as
// <destination>.old until the new one is in place. Source and destination being the same file
// (same device and inode) copies nothing and succeeds.
Status copyFileAtomic(const std::string& source, const std::string& destination, unsigned mode);

// Sets or removes autostart for the installed program (removing a missing entry is no error).
Status setAutostartForTarget(const InstallPlaces& places, const std::string& target, bool on);
// Writes the uninstall entry whole.
Status writeUninstallEntry(const InstallPlaces& places, const std::string& folder, const std::string& target);
// The menu folder's two entries and, when wanted, the desktop shortcut; an unwanted desktop
// shortcut is removed. Failures are skipped.
void createSetupShortcuts(const InstallPlaces& places, const std::string& folder, const std::string& target,
                          bool desktopShortcut);
// The desktop shortcut, the whole menu folder and the uninstall entry; failures are skipped.
void removeShortcutsAndUninstallEntry(const InstallPlaces& places);

// Installs; the installed program's path, or the refusal or failure text.
Result<std::string> performNativeSetup(const SetupContext& context, const SetupChoice& choice);

// The command line's silent install: the default folder, a desktop shortcut, autostart as it is
// now. Returns the exit status (always 0); a failure inside is recorded in panic.log under
// "silent-setup" and otherwise only logged.
int handleSilentSetup(const SetupContext& context);

}  // namespace velkin
