// The window toolkit as a module of its own, loaded only when a window or tray is to be shown.
//
// GTK, WebKitGTK and the AppIndicator (and through them some 150 further libraries) live in
// velkin-gui.so beside the executable, never in the executable itself: a start without a display
// maps none of them. The module is opened once, on the first openDesktopUI with a display
// (desktop_ui.h), with every symbol bound at once; it stays loaded for the life of the process
// (the toolkit cannot be unloaded). It takes what it needs of the program (the log, tasks, the
// window rules) from the executable, which exports its symbols and holds the whole program.
//
// Where the module is missing, was built for another version of the program or cannot be
// loaded, the desktop says so in its log and runs headless, as a build without GTK does.
#pragma once

#include "common/result.h"
#include "platform/desktop_ui.h"
#include "platform/notifier.h"

#include <memory>
#include <string>
#include <string_view>

namespace velkin {

// Raised whenever the table below or a type it passes changes shape.
inline constexpr int kGuiModuleABI = 1;
inline constexpr std::string_view kGuiModuleFile = "velkin-gui.so";
inline constexpr const char* kGuiModuleEntry = "velkin_gui_module";

// What the module offers: plain functions over the toolkit-free interfaces of desktop_ui.h and
// notifier.h.
struct GuiModule {
  int abi = 0;
  const char* programVersion = "";  // the module's own build of kProgramVersion
  // Nothing when no X display can be opened.
  std::unique_ptr<DesktopUI> (*openDesktopUI)(const DesktopUIOptions& options) = nullptr;
  // The desktop's notification service on the session bus (or the bus at busAddress).
  std::unique_ptr<Notifier> (*openNotifier)(const std::string& iconPath, const std::string& busAddress) = nullptr;
};

// Whether the environment names an X display (DISPLAY set and not empty); GDK runs on X11 only.
bool displayNamed(const char* displayVariable);

// The module at path, opened and checked (its ABI and program version against ours).
[[nodiscard]] Result<const GuiModule*> openGuiModule(const std::string& path);

// The module beside the running executable, opened on the first call; later calls give the same
// outcome without loading anything again. Safe from any thread.
[[nodiscard]] Result<const GuiModule*> guiModule();
// The module if an earlier guiModule() loaded it, else nothing; never loads.
const GuiModule* loadedGuiModule();

}  // namespace velkin

// The module's one exported symbol (kGuiModuleEntry).
extern "C" const velkin::GuiModule* velkin_gui_module();
