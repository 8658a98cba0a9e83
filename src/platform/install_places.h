// Where an install of the desktop puts its files and registrations, read once from one
// environment record (tests pass theirs):
//   install folder   $LOCALAPPDATA/Programs/velkin, else $XDG_DATA_HOME/Programs/velkin
//   menu folder      $XDG_DATA_HOME/applications/velkin (velkin.desktop, velkin-uninstall.desktop)
//   desktop shortcut <desktop folder>/velkin.desktop, the desktop folder being $XDG_DESKTOP_DIR,
//                    else XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop
//   uninstall entry  $XDG_DATA_HOME/applications/velkin-uninstall-entry.desktop
//   autostart entry  as autostart.h names it
// $XDG_DATA_HOME counts only when absolute; its default is $HOME/.local/share. A place that
// cannot be named (no HOME either) is empty, and what lives there is skipped.
#pragma once

#include "platform/app_data.h"

#include <string>
#include <string_view>

namespace velkin {

struct InstallPlaces {
  std::string defaultDir;
  std::string menuDir;
  std::string desktopShortcut;
  std::string uninstallEntry;
  std::string autostartEntry;
};

InstallPlaces installPlacesFrom(const EnvLookup& env);

// XDG_DESKTOP_DIR of a user-dirs.dirs text with "$HOME" expanded; "" when absent or relative.
std::string desktopDirFromUserDirs(std::string_view userDirsText, std::string_view home);

}  // namespace velkin
