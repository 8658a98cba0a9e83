// Notifications through the desktop's notification service over D-Bus (GDBus), one call of
// org.freedesktop.Notifications.Notify per notification on a task of its own, bounded by 6 s in
// all (connecting, asking the service's capabilities, notifying). App name "velkin", no actions,
// the hint "suppress-sound", the service's own display time. The body is escaped as XML only when
// the service declares "body-markup"; otherwise it is sent as plain text.
#pragma once

#include "platform/notifier.h"

#include <chrono>
#include <string>

namespace velkin {

inline constexpr std::chrono::milliseconds kNotifyBound{6000};

class DbusNotifier final : public Notifier {
 public:
  DbusNotifier(std::string iconPath, std::string busAddress);
  void notify(const std::string& title, const std::string& body) override;

 private:
  std::string iconPath_;
  std::string busAddress_;
};

}  // namespace velkin
