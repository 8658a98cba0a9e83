// Chooses the window toolkit and the notifier: the GUI module's where a display is named and the
// module loads, else none (headless) and the log-only notifier.
#include "common/log.h"
#include "platform/desktop_ui.h"
#include "platform/gui_module.h"
#include "platform/notifier.h"

#include <cstdlib>

namespace velkin {

std::unique_ptr<DesktopUI> openDesktopUI(const DesktopUIOptions& options) {
  // Read before any thread could change the environment (none ever does: see design notes).
  if (!displayNamed(std::getenv("DISPLAY"))) return nullptr;  // no GUI library is loaded
  const Result<const GuiModule*> module = guiModule();
  if (!module.ok()) {
    logf("window: 图形界面模块不可用（{}），以无窗口方式运行", module.error());
    return nullptr;
  }
  return (*module)->openDesktopUI(options);
}

std::unique_ptr<Notifier> openNotifier(const std::string& iconPath, const std::string& busAddress) {
  if (const GuiModule* module = loadedGuiModule()) return module->openNotifier(iconPath, busAddress);
  return std::make_unique<LogOnlyNotifier>();
}

}  // namespace velkin
