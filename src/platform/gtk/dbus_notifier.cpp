/*
 * Delivers a notification as a chain of blocking GDBus calls that share one cancellable: connect,
 * ask for capabilities, send. A helper thread cancels the cancellable at the deadline, which makes
 * whichever call is waiting return with an error. The failure text doubles as the result: while it
 * stays empty the delivery counts as successful. The notifier class only prepares the texts and
 * hands this blocking work to a task, so its caller does not wait for the bus.
 */
#include "platform/gtk/dbus_notifier.h"

#include "common/log.h"
#include "common/tasks.h"

#include <fmt/format.h>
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
          // The predicate is constantly false, so the wait returns false both at the deadline and
          // on a stop request; the check of the stop token tells them apart.
          if (!cv_.wait_until(lock, stop, deadline, [] { return false; })) {
            if (!stop.stop_requested()) g_cancellable_cancel(cancellable);
          }
        }) {}

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  // Declared last: it starts once the mutex and condition variable exist, and is destroyed first,
  // when it requests a stop, which wakes the wait, and joins.
  std::jthread thread_;
};

// The calls take no time-out of D-Bus's own: the deadline's cancellation is the one bound, so a
// call that ran out of time always fails as cut by it.
constexpr int kNoBusTimeout = G_MAXINT;

// Takes ownership of the error and frees it, so callers must not use it afterwards.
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
    // A private connection must authenticate as a client and say Hello to the bus itself, hence
    // both flags.
    c = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, cancellable, &error);
  }
  if (!c) failure = errorText(error);
  return c;
}

// Any failure, a cancellation included, counts as no markup; the caller still goes on to Notify,
// which reports the error if the cause persists.
bool offersBodyMarkup(GDBusConnection* c, GCancellable* cancellable) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(c, kService, kPath, kService, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kNoBusTimeout,
                                                cancellable, &error);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  bool markup = false;
  GVariantIter* iter = nullptr;
  const char* cap = nullptr;
  g_variant_get(reply, "(as)", &iter);
  // "&s" borrows each string from the reply, so nothing is freed per item and the reply must
  // outlive the loop.
  while (g_variant_iter_loop(iter, "&s", &cap)) {
    if (std::string_view(cap) == "body-markup") markup = true;
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return markup;
}

// The failure of a delivery that the bound cut short.
std::string boundPassed(std::chrono::milliseconds bound) {
  return fmt::format("通知服务 {} ms 内没有回应", bound.count());
}

}  // namespace

Status deliverNotification(const NotifyTarget& target, const NotificationTexts& texts,
                           std::chrono::milliseconds bound) {
  // One deadline covers all steps: with 6000 ms, a connection that takes 2000 leaves 4000 for both
  // calls together.
  const auto deadline = Clock::now() + bound;
  GCancellable* cancellable = g_cancellable_new();
  std::string failure;
  {
    DeadlineCanceller canceller(cancellable, deadline);
    if (GDBusConnection* c = connect(target.busAddress, cancellable, failure)) {
      const bool markup = offersBodyMarkup(c, cancellable);
      const std::string body = markup ? escapeToastXML(texts.body) : texts.body;
      GVariantBuilder hints;
      g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
      // The 0 replaces no earlier notification, the null builder makes an empty action list, and
      // -1 leaves the expiry to the service. The call below consumes the floating tuple, so it
      // needs no unref.
      GVariant* args = g_variant_new("(susssasa{sv}i)", "velkin", 0u, target.iconPath.c_str(), texts.title.c_str(),
                                     body.c_str(), nullptr, &hints, -1);
      GError* error = nullptr;
      GVariant* reply = g_dbus_connection_call_sync(c, kService, kPath, kService, "Notify", args,
                                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                    kNoBusTimeout, cancellable, &error);
      if (reply) {
        g_variant_unref(reply);
      } else {
        failure = errorText(error);
      }
      // The session bus connection is shared across the process and must stay open; only a private
      // one is closed.
      if (!target.busAddress.empty()) g_dbus_connection_close_sync(c, nullptr, nullptr);
      g_object_unref(c);
    }
  }
  // The canceller has been joined by now, so the flag is final. A deadline that passed after a
  // successful Notify leaves the result a success.
  if (!failure.empty() && g_cancellable_is_cancelled(cancellable)) failure = boundPassed(bound);
  g_object_unref(cancellable);
  if (!failure.empty()) return Error{failure};
  return Status::success();
}

DbusNotifier::DbusNotifier(NotifyTarget target, std::chrono::milliseconds bound)
    : target_(std::move(target)), bound_(bound) {}

void DbusNotifier::notify(const std::string& title, const std::string& body) {
  // The task captures copies instead of the notifier itself, so it does not depend on the
  // notifier's lifetime.
  spawnGuarded("notify", [target = target_, bound = bound_, texts = notificationTexts(title, body)] {
    if (auto st = deliverNotification(target, texts, bound); !st.ok()) {
      logf("notify: 桌面通知未送达（{}），已跳过", st.error());
    }
  });
}

}  // namespace velkin
