/*
 * Loads the GUI module from the executable's folder and hands out its function table once it is
 * known to fit this build. The load runs once per process behind a once flag, and its outcome,
 * table or error, is kept for later callers. A successful table is also published through an
 * atomic pointer, so that code which must not trigger a load can still ask for it.
 */
#include "platform/gui_module.h"

#include "common/files.h"
#include "common/version.h"
#include "platform/own_executable.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

namespace velkin {

namespace {

std::string executableDir() {
  const std::string self = ownExecutablePath();
  return self.empty() ? "." : dirName(self);
}

// The outcome of the one load of the process.
struct LoadOnce {
  std::once_flag once;
  Result<const GuiModule*> outcome{Error{"not loaded"}};
  std::atomic<const GuiModule*> loaded{nullptr};
};

LoadOnce& loadOnce() {
  static LoadOnce state;
  return state;
}

}  // namespace

bool displayNamed(const char* displayVariable) { return displayVariable != nullptr && *displayVariable != '\0'; }

Result<const GuiModule*> openGuiModule(const std::string& path) {
  // RTLD_NOW: a symbol the executable does not provide fails here, not in the middle of a run.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return Error{std::string("cannot load ").append(baseName(path)).append(": ").append(why ? why : "unknown")};
  }
  using Entry = const GuiModule* (*)();
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kGuiModuleEntry));
  const GuiModule* module = entry ? entry() : nullptr;
  if (module == nullptr) {
    ::dlclose(handle);
    return Error{std::string(baseName(path)).append(" has no entry ").append(kGuiModuleEntry)};
  }
  if (module->abi != kGuiModuleABI || std::string_view(module->programVersion) != kProgramVersion) {
    // The text is built before dlclose because programVersion points into the module's own memory,
    // which closing may unmap.
    const std::string found = std::to_string(module->abi) + "/" + module->programVersion;
    ::dlclose(handle);
    return Error{std::string(baseName(path)).append(" belongs to another build (").append(found).append(")")};
  }
  return module;  // the handle stays open for the life of the process
}

Result<const GuiModule*> guiModule() {
  LoadOnce& state = loadOnce();
  std::call_once(state.once, [&state] {
    state.outcome = openGuiModule(joinPath(executableDir(), std::string(kGuiModuleFile)));
    // A failed load leaves the pointer null: loadedGuiModule() then gives nothing, while
    // guiModule() keeps returning the stored error.
    if (state.outcome.ok()) state.loaded.store(state.outcome.value());
  });
  return state.outcome;
}

const GuiModule* loadedGuiModule() { return loadOnce().loaded.load(); }

}  // namespace velkin
