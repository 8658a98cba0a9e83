// Notifications through the desktop's notification service over D-Bus (GDBus), one call of
// org.freedesktop.Notifications.Notify per notification on a task of its own, bounded by 6 s in
// all (connecting, asking the service's capabilities, notifying). App name "velkin", no actions,
// the hint "suppress-sound", the service's own display time. The body is escaped as XML only when
// the service declares "body-markup"; otherwise it is sent as plain text.
#pragma once

#include "common/result.h"
#include "platform/notification_text.h"
#include "platform/notifier.h"

#include <chrono>
#include <string>

namespace velkin {

inline constexpr std::chrono::milliseconds kNotifyBound{6000};

// Where notifications go: the session bus (empty address) or the bus at busAddress.
struct NotifyTarget {
  std::string busAddress;
  std::string iconPath;  // may be empty
};

// One notification, delivered on the calling thread within the bound; the error names what failed
// (no bus, no service, the service's own error, or "通知服务 <bound> ms 内没有回应" when the bound
// cut it short).
[[nodiscard]] Status deliverNotification(const NotifyTarget& target, const NotificationTexts& texts,
                                         std::chrono::milliseconds bound = kNotifyBound);

class DbusNotifier final : public Notifier {
 public:
  explicit DbusNotifier(NotifyTarget target, std::chrono::milliseconds bound = kNotifyBound);
  // Cleans the texts and delivers them on a task of its own; a failure is logged and skipped.
  void notify(const std::string& title, const std::string& body) override;

 private:
  NotifyTarget target_;
  std::chrono::milliseconds bound_;
};

}  // namespace velkin
