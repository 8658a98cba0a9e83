#include "platform/gtk/gtk_tray.h"

#include "common/log.h"
#include "platform/gtk/gtk_loop.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <memory>

namespace velkin {

namespace {

// The tray is asked for and shown once, at start, from the window loop's thread, while the GTK
// loop may still be busy bringing up the window on a slow machine: wait for it generously, since
// a question that times out would count as "no tray host" and make closing the window quit.
constexpr int kStartBoundMs = 30000;

bool nameHasOwner(const char* name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// An XEmbed system tray on the display (the fallback an AppIndicator uses without a watcher): an
// owner of the tray selection, asked of the X server (GDK knows only its own windows).
bool xembedTrayPresent() {
  auto present = std::make_shared<std::atomic<bool>>(false);
  runOnGtk([present] {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
    const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
    *present = XGetSelectionOwner(gdk_x11_display_get_xdisplay(display), atom) != None;
  }, kStartBoundMs);
  return *present;
}

}  // namespace

bool GtkTray::hostAvailable() const {
  return nameHasOwner("org.kde.StatusNotifierWatcher") || xembedTrayPresent();
}

bool GtkTray::show(const std::string& iconPath, const std::string& tooltip, const std::vector<TrayItem>& items,
                   std::function<void(const std::string& id)> onClick) {
  auto shown = std::make_shared<std::atomic<bool>>(false);
  runOnGtk([this, iconPath, tooltip, items, onClick, shown] {
    if (indicator_ || quit_) return;
    onClick_ = onClick;
    indicator_ = app_indicator_new("velkin", iconPath.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_icon_full(indicator_, iconPath.c_str(), "velkin");
    app_indicator_set_title(indicator_, tooltip.c_str());
    GtkWidget* menu = gtk_menu_new();
    for (const TrayItem& item : items) {
      GtkWidget* entry = item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.title.c_str());
      gtk_widget_set_sensitive(entry, item.enabled);
      if (!item.id.empty()) {
        items_[item.id] = entry;
        g_object_set_data_full(G_OBJECT(entry), "velkin-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer self) {
                           auto* tray = static_cast<GtkTray*>(self);
                           const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(it), "velkin-id"));
                           if (tray->onClick_ && id) tray->onClick_(id);
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    *shown = true;
  }, kStartBoundMs);
  return shown->load();
}

void GtkTray::setItemTitle(const std::string& id, const std::string& title) {
  postToGtk([this, id, title] {
    if (auto it = items_.find(id); it != items_.end()) gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), title.c_str());
  });
}

void GtkTray::setTooltip(const std::string& tooltip) {
  postToGtk([this, tooltip] {
    if (indicator_) app_indicator_set_title(indicator_, tooltip.c_str());
  });
}

void GtkTray::quit() {
  postToGtk([this] {
    quit_ = true;
    if (!indicator_) return;
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
    items_.clear();
  });
}

}  // namespace velkin
