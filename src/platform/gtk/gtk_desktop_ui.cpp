#include "platform/gtk/gtk_desktop_ui.h"

#include "common/log.h"
#include "platform/gtk/gtk_loop.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_window_host.h"

#include <gtk/gtk.h>

#include <atomic>

namespace velkin {

namespace {

// The window and the tray draw with cairo and the web view paints the page without GPU
// compositing, so GDK's own OpenGL serves nothing here. Left on, GDK sets up GLX while it opens
// the display, loading and starting the GL driver before the web view can start its processes
// (which load it again on their own). GDK reads its GL switch only while it starts, so the switch
// is taken away again right after: the programs this one starts see the environment unchanged.
// A GDK_GL the user set stands as it is.
bool initToolkitWithoutGL() {
  if (g_getenv("GDK_GL")) return gtk_init_check(nullptr, nullptr);
  g_setenv("GDK_GL", "disable", TRUE);
  const bool ok = gtk_init_check(nullptr, nullptr);
  g_unsetenv("GDK_GL");
  return ok;
}

class GtkDesktopUI final : public DesktopUI {
 public:
  explicit GtkDesktopUI(const DesktopUIOptions& options) : window_(options) {}

  void runLoop() override { gtk_main(); }

  void quitLoop() override {
    if (quitting_.exchange(true)) return;
    postToGtk([] { gtk_main_quit(); });
  }

  WindowRun runWindow(const WindowSpec& spec, const PageBindings& bindings) override {
    return window_.run(spec, bindings);
  }

  WindowHost& window() override { return window_; }
  TrayHost& tray() override { return tray_; }

 private:
  GtkWindowHost window_;
  GtkTray tray_;
  std::atomic<bool> quitting_{false};
};

}  // namespace

std::unique_ptr<DesktopUI> openGtkDesktopUI(const DesktopUIOptions& options) {
  // Positions can be read and set only on X11; under Wayland GDK goes through XWayland.
  gdk_set_allowed_backends("x11");
  if (!initToolkitWithoutGL()) return nullptr;
  return std::make_unique<GtkDesktopUI>(options);
}

}  // namespace velkin
