// The tray icon with its menu, as the application drives it: plain data in, clicks out.
//
// The menu is given once, as a list of items; afterwards only an item's title and the tooltip
// change. A click is reported with the item's id on the toolkit's thread: the callback must hand
// its work to another thread and return at once. Every method is safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velkin {

struct TrayItem {
  std::string id;  // empty for a separator
  std::string title;
  bool enabled = true;
};

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // Whether a tray host is running on the desktop (an icon shown now would be reachable).
  virtual bool hostAvailable() const = 0;
  // Shows the icon (a PNG file) with its menu; false when the icon cannot be shown.
  virtual bool show(const std::string& iconPath, const std::string& tooltip, const std::vector<TrayItem>& items,
                    std::function<void(const std::string& id)> onClick) = 0;
  virtual void setItemTitle(const std::string& id, const std::string& title) = 0;
  virtual void setTooltip(const std::string& tooltip) = 0;
  // Removes the icon; later calls do nothing.
  virtual void quit() = 0;
};

}  // namespace velkin
