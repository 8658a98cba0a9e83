#include "platform/gtk/dbus_notifier.h"

#include "common/log.h"
#include "common/tasks.h"
#include "platform/notification_text.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velkin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Cancels a GCancellable when the deadline passes, unless the work ended first.
class DeadlineCanceller {
 public:
  DeadlineCanceller(GCancellable* cancellable, Clock::time_point deadline)
      : thread_([this, cancellable, deadline](std::stop_token stop) {
          std::unique_lock lock(mu_);
          if (!cv_.wait_until(lock, stop, deadline, [] { return false; })) {
            if (!stop.stop_requested()) g_cancellable_cancel(cancellable);
          }
        }) {}

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::jthread thread_;
};

int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 1 ? 1 : static_cast<int>(left);
}

std::string errorText(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

GDBusConnection* connect(const std::string& address, GCancellable* cancellable, std::string& failure) {
  GError* error = nullptr;
  GDBusConnection* c = nullptr;
  if (address.empty()) {
    c = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
  } else {
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    c = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, cancellable, &error);
  }
  if (!c) failure = errorText(error);
  return c;
}

bool offersBodyMarkup(GDBusConnection* c, GCancellable* cancellable, Clock::time_point deadline) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(c, kService, kPath, kService, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, msLeft(deadline),
                                                cancellable, &error);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  bool markup = false;
  GVariantIter* iter = nullptr;
  const char* cap = nullptr;
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_loop(iter, "&s", &cap)) {
    if (std::string_view(cap) == "body-markup") markup = true;
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return markup;
}

void deliver(const std::string& address, const std::string& icon, const NotificationTexts& texts) {
  const auto deadline = Clock::now() + kNotifyBound;
  GCancellable* cancellable = g_cancellable_new();
  std::string failure;
  {
    DeadlineCanceller canceller(cancellable, deadline);
    if (GDBusConnection* c = connect(address, cancellable, failure)) {
      const std::string body = offersBodyMarkup(c, cancellable, deadline) ? escapeToastXML(texts.body) : texts.body;
      GVariantBuilder hints;
      g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
      GVariant* args = g_variant_new("(susssasa{sv}i)", "velkin", 0u, icon.c_str(), texts.title.c_str(),
                                     body.c_str(), nullptr, &hints, -1);
      GError* error = nullptr;
      GVariant* reply = g_dbus_connection_call_sync(c, kService, kPath, kService, "Notify", args,
                                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                    msLeft(deadline), cancellable, &error);
      if (reply) {
        g_variant_unref(reply);
      } else {
        failure = errorText(error);
      }
      if (!address.empty()) g_dbus_connection_close_sync(c, nullptr, nullptr);
      g_object_unref(c);
    }
  }
  g_object_unref(cancellable);
  if (!failure.empty()) logf("notify: 桌面通知未送达（{}），已跳过", failure);
}

}  // namespace

DbusNotifier::DbusNotifier(std::string iconPath, std::string busAddress)
    : iconPath_(std::move(iconPath)), busAddress_(std::move(busAddress)) {}

void DbusNotifier::notify(const std::string& title, const std::string& body) {
  NotificationTexts texts = notificationTexts(title, body);
  spawnGuarded("notify", [address = busAddress_, icon = iconPath_, texts = std::move(texts)] {
    deliver(address, icon, texts);
  });
}

}  // namespace velkin
