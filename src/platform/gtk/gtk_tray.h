// The tray icon as an Ayatana AppIndicator (StatusNotifierItem over D-Bus, or an XEmbed tray icon
// where the desktop has only that). The tooltip is the indicator's title, which is what the
// StatusNotifier hosts show on hover.
#pragma once

#include "platform/tray.h"

#include <map>
#include <mutex>

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace velkin {

class GtkTray final : public TrayHost {
 public:
  bool hostAvailable() const override;
  bool show(const std::string& iconPath, const std::string& tooltip, const std::vector<TrayItem>& items,
            std::function<void(const std::string& id)> onClick) override;
  void setItemTitle(const std::string& id, const std::string& title) override;
  void setTooltip(const std::string& tooltip) override;
  void quit() override;

 private:
  // GTK thread only.
  AppIndicator* indicator_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  std::function<void(const std::string&)> onClick_;
  bool quit_ = false;
};

}  // namespace velkin
