// Desktop notifications. notify() returns at once; each call is delivered on its own background
// task within a bound, independently of the others, and a missing or slow notification service
// costs no more than that bound (the failure is logged, nothing is retried).
#pragma once

#include <string>

namespace velkin {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // The title and body are cleaned, cut and defaulted here (notification_text.h).
  virtual void notify(const std::string& title, const std::string& body) = 0;
};

// Where no notification service can be reached at all: logs and skips.
class LogOnlyNotifier final : public Notifier {
 public:
  void notify(const std::string& title, const std::string& body) override;
};

}  // namespace velkin

#include <memory>

namespace velkin {

// The desktop's notification service (org.freedesktop.Notifications) on the session bus, or on
// the bus at busAddress when one is given (tests), through the GUI module; where no window was
// opened (headless: the module is not loaded), the log-only notifier. Called after openDesktopUI.
// iconPath (may be empty) is shown beside the text.
std::unique_ptr<Notifier> openNotifier(const std::string& iconPath, const std::string& busAddress = "");

}  // namespace velkin
