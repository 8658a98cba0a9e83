// The window toolkit on GTK 3 with a WebKitGTK view and an Ayatana AppIndicator tray, GDK on X11
// (XWayland under Wayland): Wayland lets no client read or set its own position.
#pragma once

#include "platform/desktop_ui.h"

#include <memory>

namespace velkin {

// Nothing when no X display can be opened.
std::unique_ptr<DesktopUI> openGtkDesktopUI(const DesktopUIOptions& options);

}  // namespace velkin
