// The notifier against a notification service of the test's own on a private session bus: what a
// notification carries, the body escaped only for a service that takes markup, a missing or
// silent service costing no more than the bound, and notifications that do not wait for each other.
#if VELKIN_HAVE_GTK

#include "platform/gtk/dbus_notifier.h"
#include "support/private_bus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velkin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterfaceXML = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
  </interface>
</node>)";

struct Received {
  std::string app;
  guint32 replaces = 0;
  std::string icon;
  std::string title;
  std::string body;
  std::size_t actions = 0;
  bool suppressSound = false;
  gint32 timeout = 0;
};

// A notification service on the bus, served by a main loop on a thread of its own. It lists the
// given capabilities and records every Notify; with holdReplies it answers none of them until
// it ends (a service that has hung).
class FakeNotificationService {
 public:
  FakeNotificationService(const std::string& address, std::vector<std::string> capabilities, bool holdReplies = false)
      : capabilities_(std::move(capabilities)), holdReplies_(holdReplies) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 10s, [this] { return ready_; });
  }

  ~FakeNotificationService() {
    GSource* stop = g_idle_source_new();
    {
      std::lock_guard lock(mu_);
      g_source_set_callback(
          stop, [](gpointer loop) { return g_main_loop_quit(static_cast<GMainLoop*>(loop)), G_SOURCE_REMOVE; }, loop_,
          nullptr);
      g_source_attach(stop, context_);
    }
    g_source_unref(stop);
    thread_.join();
  }

  bool owned() {
    std::lock_guard lock(mu_);
    return owned_;
  }

  // The notifications received, once there are n of them (or the limit passed).
  std::vector<Received> waitFor(std::size_t n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, limit, [&] { return received_.size() >= n; });
    return received_;
  }

 private:
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<FakeNotificationService*>(data)->answer(method, parameters, invocation);
  }

  void answer(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "GetCapabilities") {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const auto& c : capabilities_) g_variant_builder_add(&list, "s", c.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
      return;
    }
    Received r;
    const gchar *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &r.replaces, &icon, &title, &body, &actions, &hints,
                  &r.timeout);
    r.app = app;
    r.icon = icon;
    r.title = title;
    r.body = body;
    r.actions = g_variant_n_children(actions);
    gboolean quiet = FALSE;
    r.suppressSound = g_variant_lookup(hints, "suppress-sound", "b", &quiet) && quiet;
    g_variant_unref(actions);
    g_variant_unref(hints);
    {
      std::lock_guard lock(mu_);
      received_.push_back(r);
    }
    cv_.notify_all();
    if (holdReplies_) {
      held_.push_back(invocation);
    } else {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
    }
  }

  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXML, nullptr);
    static const GDBusInterfaceVTable vtable{onCall, nullptr, nullptr, {}};
    const guint object =
        bus ? g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr) : 0;
    bool owned = false;
    if (object) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", kName, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
          nullptr, nullptr);
      if (reply) {
        guint32 code = 0;
        g_variant_get(reply, "(u)", &code);
        owned = code == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mu_);
      context_ = context;
      loop_ = loop;
      owned_ = owned;
      ready_ = true;
    }
    cv_.notify_all();
    g_main_loop_run(loop);

    for (GDBusMethodInvocation* invocation : held_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "ended");
    }
    if (object) g_dbus_connection_unregister_object(bus, object);
    if (bus) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  const std::vector<std::string> capabilities_;
  const bool holdReplies_;
  std::vector<GDBusMethodInvocation*> held_;  // the service's thread only
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool owned_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::vector<Received> received_;
};

TEST(DbusNotifier, SendsTheCleanedTextsQuietlyAndEscapesTheBodyOnlyForAServiceThatTakesMarkup) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  const struct {
    std::vector<std::string> capabilities;
    std::string body;
  } cases[] = {
      {{"body", "body-markup", "persistence"}, "R&amp;B &lt;晚安&gt; &quot;好梦&quot; &apos;x&apos;"},
      {{"body"}, "R&B <晚安> \"好梦\" 'x'"},
      {{}, "R&B <晚安> \"好梦\" 'x'"},
  };
  for (const auto& c : cases) {
    FakeNotificationService service(bus.address(), c.capabilities);
    ASSERT_TRUE(service.owned());
    DbusNotifier notifier(NotifyTarget{bus.address(), "/icons/velkin.png"});
    notifier.notify("  来信\n", "R&B\t<晚安>\r \"好梦\" 'x'");
    const auto got = service.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].app, "velkin");
    EXPECT_EQ(got[0].replaces, 0u);
    EXPECT_EQ(got[0].icon, "/icons/velkin.png");
    EXPECT_EQ(got[0].title, "来信");
    EXPECT_EQ(got[0].body, c.body);
    EXPECT_EQ(got[0].actions, 0u);
    EXPECT_TRUE(got[0].suppressSound);
    EXPECT_EQ(got[0].timeout, -1);  // the service's own display time
  }
}

TEST(DbusNotifier, AMissingOrSilentServiceFailsAndTheBoundEndsASilentOne) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  const NotificationTexts texts{"来信", "晚上好"};
  // No service on the bus, and no bus at all: a failure, at once.
  EXPECT_FALSE(deliverNotification(NotifyTarget{bus.address(), ""}, texts, 5s).ok());
  EXPECT_FALSE(deliverNotification(NotifyTarget{"unix:path=" + bus.address() + ".missing", ""}, texts, 5s).ok());

  // A service that never answers: the bound ends the call, and says so. Were the bound lost, the
  // call would wait for the service forever or for D-Bus's own time-out, which fails otherwise.
  // The bound leaves a loaded machine time to connect and send before the service's silence.
  FakeNotificationService hung(bus.address(), {"body"}, /*holdReplies=*/true);
  ASSERT_TRUE(hung.owned());
  const Status st = deliverNotification(NotifyTarget{bus.address(), ""}, texts, 3s);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "通知服务 3000 ms 内没有回应");
  EXPECT_EQ(hung.waitFor(1).size(), 1u);
}

TEST(DbusNotifier, NotificationsDoNotWaitForEachOther) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeNotificationService hung(bus.address(), {"body"}, /*holdReplies=*/true);
  ASSERT_TRUE(hung.owned());
  // Were the calls one after the other, the second would arrive only when the first's 60 s bound
  // ended.
  DbusNotifier notifier(NotifyTarget{bus.address(), ""}, 60s);
  notifier.notify("一", "first");
  notifier.notify("二", "second");  // the first is still waiting for its answer
  const auto got = hung.waitFor(2, 30s);
  ASSERT_EQ(got.size(), 2u);
}

}  // namespace
}  // namespace velkin

#endif  // VELKIN_HAVE_GTK
