/*
 * Logs a notification's prepared title in place of showing it; the body goes nowhere.
 */
#include "platform/notifier.h"

#include "common/log.h"
#include "platform/notification_text.h"

namespace velkin {

void LogOnlyNotifier::notify(const std::string& title, const std::string& body) {
  const NotificationTexts t = notificationTexts(title, body);
  logf("notify: 没有桌面通知服务，跳过通知「{}」", t.title);
}

}  // namespace velkin
