// The GUI module's entry (platform/gui_module.h): the GTK window toolkit and the D-Bus notifier.
#include "common/version.h"
#include "platform/gtk/dbus_notifier.h"
#include "platform/gtk/gtk_desktop_ui.h"
#include "platform/gui_module.h"

namespace {

std::unique_ptr<velkin::Notifier> openDbusNotifier(const std::string& iconPath, const std::string& busAddress) {
  // The target takes the bus address first and the icon second, the reverse of this function's
  // parameters; both are strings, so a swap would still compile.
  return std::make_unique<velkin::DbusNotifier>(velkin::NotifyTarget{busAddress, iconPath});
}

// Static storage keeps the table valid as long as the module stays loaded.
const velkin::GuiModule kModule{
    .abi = velkin::kGuiModuleABI,
    .programVersion = velkin::kProgramVersion.data(),
    .openDesktopUI = velkin::openGtkDesktopUI,
    .openNotifier = openDbusNotifier,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const velkin::GuiModule* velkin_gui_module() { return &kModule; }
