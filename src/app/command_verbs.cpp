/*
 * Carries out a command-line verb without building an App. Both verbs share the app-data folder,
 * the panic log and the install places; the silent setup needs nothing more, while the uninstall
 * also loads the settings and builds the few objects its handler works on.
 */
#include "app/command_verbs.h"

#include "app/config_store.h"
#include "common/files.h"
#include "common/log.h"
#include "common/tasks.h"
#include "conversation/identity/identity_subject.h"
#include "lifecycle/native_setup.h"
#include "lifecycle/uninstall.h"
#include "living/runtime/day_runtime.h"
#include "platform/app_data.h"
#include "platform/install_places.h"
#include "platform/own_executable.h"
#include "platform/wsl_host.h"

namespace velkin {

namespace {

// The locals refer to one another, so their order is fixed; they live until handleUninstall has
// returned.
int quietUninstall(const std::string& appDir, const InstallPlaces& places) {
  LocalWslHost wsl;
  const LoadedConfig loaded = loadConfigRecords(wsl);
  FileConfigStore config(appDir, loaded);
  IdentityFileSubject identity(wsl, config);
  DayRuntime day(wsl, identity);
  return handleUninstall(UninstallContext{wsl, day, loaded.effective, appDir, ownExecutablePath(), places});
}

}  // namespace

int runCommandVerb(CommandVerb verb) {
  const std::string appDir = appDataDir();
  setPanicLogPath(joinPath(appDir, "panic.log"));
  const InstallPlaces places = installPlacesFrom(processEnv);
  if (verb == CommandVerb::silentSetup) {
    return handleSilentSetup(SetupContext{places, ownExecutablePath(), appDir});
  }
  try {
    return quietUninstall(appDir, places);
  } catch (const std::exception& e) {
    // An exception goes to the panic log, and the status stays 0.
    writePanic("uninstall", e.what(), "");
  }
  return 0;
}

}  // namespace velkin
