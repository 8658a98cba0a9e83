// The routes of the setup and uninstall panes, bound to their rows of the partner route table:
//   GET  /api/v07/setup          the default folder, whether installed, autostart, the backend
//   POST /api/v07/setup          installs (native_setup.h): {ok, install_dir, target_exe, steps} or
//                                {ok: false, reason}
//   POST /api/v07/setup/browse   the folder picker; "/velkin" is appended to a chosen folder not
//                                named so: {ok, path} or {ok: false, cancelled: true}
//   POST /api/v07/setup/launch   in the standalone wizard: releases the instance lock, starts the
//                                installed program and ends this process 280 ms after the reply;
//                                elsewhere it only answers (closing false)
//   GET  /api/v07/uninstall      the program folder, the app-data folder and the backend's places
//   POST /api/v07/uninstall      uninstalls (uninstall.h); with launch_unins also removes the
//                                registrations and the program folder and ends this process
//                                950 ms after the reply
// Bodies over the row's cap, empty (browse excepted) or not one object: 400 BAD_JSON; other
// methods 405. Every reply goes through writePartnerV07JSON.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

class PartnerRouteBindings;

void registerSetupRoutes(PartnerRouteBindings& bindings);

// A chosen folder as the install folder: "<folder>/velkin" unless its last element is "velkin"
// (compared without regard to case).
std::string withProgramFolderName(std::string_view chosen);

}  // namespace velkin
