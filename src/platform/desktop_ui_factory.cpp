// Chooses the window toolkit and the notifier this build has.
#include "platform/desktop_ui.h"
#include "platform/notifier.h"

#if VELKIN_HAVE_GTK
#include "platform/gtk/gtk_desktop_ui.h"
#include "platform/gtk/dbus_notifier.h"
#endif

namespace velkin {

std::unique_ptr<DesktopUI> openDesktopUI(const DesktopUIOptions& options) {
#if VELKIN_HAVE_GTK
  return openGtkDesktopUI(options);
#else
  (void)options;
  return nullptr;
#endif
}

std::unique_ptr<Notifier> openNotifier(const std::string& iconPath, const std::string& busAddress) {
#if VELKIN_HAVE_GTK
  return std::make_unique<DbusNotifier>(NotifyTarget{busAddress, iconPath});
#else
  (void)iconPath;
  (void)busAddress;
  return std::make_unique<LogOnlyNotifier>();
#endif
}

}  // namespace velkin
