#include "platform/gtk/gtk_window_host.h"

#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "common/tokens.h"
#include "platform/download_names.h"
#include "platform/gtk/gtk_loop.h"
#include "platform/navigation_rules.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <tuple>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// How long /api/window/max waits for the window manager to confirm a toggle.
constexpr auto kMaximizeConfirmBound = 1500ms;
// A configure event that is not followed by another within this time ends a move or resize.
constexpr guint kSettleMs = 250;
// A strip move asked while the window manager still confirms the one before can be overtaken by
// that confirmation (the toolkit then takes the older size as the manager's choice), and on a busy
// machine that confirmation can come after the window was seen at its rectangle once: the move is
// asked again every 200 ms until the window has stood at its rectangle on three checks in a row,
// for at most 50 checks.
constexpr guint kStripCheckMs = 200;
constexpr int kStripChecks = 50;
constexpr int kStripChecksAtRest = 3;
constexpr guint kDragTickMs = 4;

// The GDK state flags the state log reports (focus and tiling change too often to be of use there).
constexpr unsigned kWatchedStateFlags = GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED |
                                        GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_STICKY |
                                        GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ABOVE |
                                        GDK_WINDOW_STATE_BELOW;

GdkRGBA rgbaOf(std::uint32_t rgb) {
  return GdkRGBA{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

std::string hexColor(std::uint32_t rgb) { return fmt::format("#{:06X}", rgb); }

ScreenArea primaryArea() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  return {r.x, r.y, r.width, r.height};
}

// The monitor's position in the display's list (its id for the room stage's optics), -1 if absent.
int monitorIndex(GdkDisplay* display, GdkMonitor* monitor) {
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return i;
  }
  return -1;
}

GdkDevice* pointerDevice() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// The cursor on the screen and whether the left button is down.
bool readPointer(int& x, int& y, bool& leftDown) {
  GdkDevice* pointer = pointerDevice();
  if (!pointer) return false;
  GdkModifierType mask{};
  gdk_window_get_device_position(gdk_get_default_root_window(), pointer, &x, &y, &mask);
  leftDown = (mask & GDK_BUTTON1_MASK) != 0;
  return true;
}

const char* cursorName(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::north: return "n-resize";
    case ResizeEdge::south: return "s-resize";
    case ResizeEdge::east: return "e-resize";
    case ResizeEdge::west: return "w-resize";
    case ResizeEdge::northWest: return "nw-resize";
    case ResizeEdge::northEast: return "ne-resize";
    case ResizeEdge::southWest: return "sw-resize";
    case ResizeEdge::southEast: return "se-resize";
    case ResizeEdge::none: break;
  }
  return nullptr;
}

GdkWindowEdge gdkEdge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::north: return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::south: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::east: return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::west: return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::northWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::northEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::southWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
    default: return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
}

std::string downloadFolder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg && *xdg) return xdg;
  return joinPath(g_get_home_dir(), "Downloads");
}

// The page bindings: each posts its name with a nonce that only this script knows, so that no
// frame of another origin can call them through the message handler.
std::string bindingScript(const std::string& nonce) {
  return "(function(){var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.velkin;"
         "if(!h)return;var n='" + nonce + "';"
         "var call=function(c){return h.postMessage({n:n,c:c});};"
         "window.velkinRestart=function(){return call('restart');};"
         "window.velkinQuit=function(){return call('quit');};"
         "window.velkinVersion=function(){return call('version');};})();";
}

// The window shows one page of our own, served from loopback: the document-viewer cache model
// keeps no cache of other sites' pages. The engine's own memory-pressure limits stand: a low
// limit polled every few seconds kept the page's process collecting its script heap and giving
// pages back to the system only to take them again (a few per cent of a core, all day, for about
// 4 MiB).
WebKitWebContext* newPageContext(WebKitWebsiteDataManager* data) {
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

// What the page uses of the engine: 2D canvases, synthesised sound (the room's ambience starts
// only from a click there), notifications and local storage. Video, WebGL and media sources
// are never asked for, and the back-forward cache has no page to return to.
WebKitSettings* pageSettings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
  return settings;
}

}  // namespace

struct GtkWindowHost::Live {
  GtkWindowHost* host = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkCssProvider* background = nullptr;  // the window's own background, behind the view
  WindowSpec spec;
  PageBindings bindings;
  std::string nonce;
  bool committed = false;
  bool timed = false;  // the first load's timing was logged
  bool edgeCursor = false;
  guint settleTimer = 0;
  // A strip move or its restore until the window has taken that rectangle.
  WindowRect stripTarget;
  int stripChecks = 0;
  int stripChecksAtRest = 0;  // checks in a row that found the window at stripTarget
  guint stripTimer = 0;
  int lastIconic = 0xFFFF;
  int lastVisible = 0xFFFF;
  unsigned lastStyle = 0;
  // Whether the web view is on the screen, and whether it had the keyboard focus when it left.
  bool viewOnScreen = true;
  bool viewHadFocus = false;
};

// Signal handlers, on the GTK thread.
struct LiveCallbacks {
  using Live = GtkWindowHost::Live;

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Live*>(data)->host->onDeleted();
    return FALSE;
  }

  static void onDestroy(GtkWidget*, gpointer data) { static_cast<Live*>(data)->host->onDestroyed(); }

  static gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer data) {
    Live* live = static_cast<Live*>(data);
    live->host->refreshSnapshot();
    if (live->settleTimer) g_source_remove(live->settleTimer);
    live->settleTimer = g_timeout_add(kSettleMs, onSettled, live);
    return FALSE;
  }

  static gboolean onSettled(gpointer data) {
    Live* live = static_cast<Live*>(data);
    live->settleTimer = 0;
    live->host->observeMoveResize();
    return G_SOURCE_REMOVE;
  }

  static gboolean onStripCheck(gpointer data) {
    Live* live = static_cast<Live*>(data);
    GtkWindow* window = GTK_WINDOW(live->window);
    const WindowRect& want = live->stripTarget;
    // The size as the X server has it: the toolkit's own idea can already be the asked size while
    // the manager's older confirmation left the window at another one.
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(window, &x, &y);
    GdkWindow* drawn = gtk_widget_get_window(live->window);
    if (drawn) gdk_window_get_geometry(drawn, nullptr, nullptr, &w, &h);
    const bool there = WindowRect{x, y, w, h} == want;
    live->stripChecksAtRest = there ? live->stripChecksAtRest + 1 : 0;
    if (live->stripChecksAtRest >= kStripChecksAtRest || ++live->stripChecks >= kStripChecks) {
      live->stripTimer = 0;
      return G_SOURCE_REMOVE;
    }
    if (there) return G_SOURCE_CONTINUE;
    gtk_window_move(window, want.x, want.y);
    gtk_window_resize(window, want.w, want.h);
    // The toolkit skips a resize to the size it believes the window has: ask the server itself.
    if (drawn && (w != want.w || h != want.h)) gdk_window_resize(drawn, want.w, want.h);
    return G_SOURCE_CONTINUE;
  }

  static gboolean onStateOrMap(GtkWidget*, GdkEvent* event, gpointer data) {
    Live* live = static_cast<Live*>(data);
    if (event->type == GDK_MAP) followWindowOnScreen(live, true);
    if (event->type == GDK_UNMAP) followWindowOnScreen(live, false);
    logWindowState(live);
    live->host->refreshSnapshot();
    return FALSE;
  }

  // The page draws only while it can be seen. The web view learns by itself that the window was
  // minimised, but not that the window manager took it off the screen for another workspace: the
  // view then leaves the screen with its window (so the page is hidden and draws nothing) and
  // comes back, with the keyboard focus it had, when the window is mapped again.
  static void followWindowOnScreen(Live* live, bool onScreen) {
    if (live->viewOnScreen == onScreen) return;
    live->viewOnScreen = onScreen;
    GtkWidget* view = GTK_WIDGET(live->view);
    if (!onScreen) live->viewHadFocus = gtk_widget_has_focus(view);
    gtk_widget_set_child_visible(view, onScreen);
    if (onScreen && live->viewHadFocus) gtk_widget_grab_focus(view);
  }

  // Logs the window's state when it was minimised, shown or hidden, or changed its style; the
  // window's state and map events call it, so an idle window wakes nobody for it.
  static void logWindowState(Live* live) {
    GdkWindow* gw = gtk_widget_get_window(live->window);
    const unsigned state = gw ? static_cast<unsigned>(gdk_window_get_state(gw)) : 0u;
    const int iconic = (state & GDK_WINDOW_STATE_ICONIFIED) ? 1 : 0;
    const int visible = gtk_widget_get_visible(live->window) ? 1 : 0;
    const unsigned style = state & kWatchedStateFlags;
    if (iconic != live->lastIconic || visible != live->lastVisible) {
      int x = 0, y = 0, w = 0, h = 0;
      gtk_window_get_position(GTK_WINDOW(live->window), &x, &y);
      gtk_window_get_size(GTK_WINDOW(live->window), &w, &h);
      logf("window state: iconic={} visible={} style=0x{:08X} rect={}x{} at {},{}", iconic, visible, style, w, h, x, y);
    }
    if (live->lastStyle != 0 && style != live->lastStyle) {
      logf("window state: style changed 0x{:08X} -> 0x{:08X}", live->lastStyle, style);
    }
    live->lastIconic = iconic;
    live->lastVisible = visible;
    live->lastStyle = style;
  }

  static gboolean onPress(GtkWidget* view, GdkEventButton* event, gpointer data) {
    Live* live = static_cast<Live*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 || live->host->isMaximized()) return FALSE;
    const ResizeEdge edge = resizeEdgeAt(static_cast<int>(event->x), static_cast<int>(event->y),
                                         gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
    if (edge == ResizeEdge::none) return FALSE;
    gtk_window_begin_resize_drag(GTK_WINDOW(live->window), gdkEdge(edge), static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
  }

  static gboolean onMotion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    Live* live = static_cast<Live*>(data);
    const ResizeEdge edge =
        live->host->isMaximized()
            ? ResizeEdge::none
            : resizeEdgeAt(static_cast<int>(event->x), static_cast<int>(event->y),
                           gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
    GdkWindow* gw = gtk_widget_get_window(view);
    if (edge != ResizeEdge::none && gw) {
      GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gw), cursorName(edge));
      gdk_window_set_cursor(gw, cursor);
      if (cursor) g_object_unref(cursor);
      live->edgeCursor = true;
      return TRUE;
    }
    if (live->edgeCursor && gw) {
      gdk_window_set_cursor(gw, nullptr);
      live->edgeCursor = false;
    }
    return FALSE;
  }

  static gboolean onPolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer data) {
    Live* live = static_cast<Live*>(data);
    std::string uri;
    NavigationVerdict verdict = NavigationVerdict::load;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      verdict = mainFrameResponse(uri, live->spec.origin);
    } else {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? newWindowRequest(uri)
                                                                      : frameNavigation(uri, live->spec.origin);
    }
    if (verdict == NavigationVerdict::load) return FALSE;
    webkit_policy_decision_ignore(decision);
    if (verdict == NavigationVerdict::openInBrowser) {
      if (live->host->options_.openExternal) live->host->options_.openExternal(uri);
    } else {
      logLine("window: 已拦截非 http/https 链接");
    }
    return TRUE;
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
    // A main-frame load that was turned away to the browser leaves the page as it is.
    return isSameOrigin(uri ? uri : "", static_cast<Live*>(data)->spec.origin) ? FALSE : TRUE;
  }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    Live* live = static_cast<Live*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) live->committed = true;
    // A failed load ends with FINISHED too, after the engine has put up its error page.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) revealView(live);
    if (event == WEBKIT_LOAD_FINISHED && !live->timed) {
      live->timed = true;
      webkit_web_view_evaluate_javascript(view, kFirstLoadTiming, -1, nullptr, nullptr, nullptr, onFirstLoadTiming,
                                          nullptr);
    }
  }

  // The web view joins its window once the first page has an answer. Until then the window shows
  // its own background, the colour the view would show, and the toolkit does no drawing for the
  // view: with the engine's software rendering that drawing took the window's main loop for tens
  // of milliseconds just as the boot link and the page were asked for, and every step of a
  // navigation waits on that loop. Shown, the view takes the keyboard as the window's only child.
  static void revealView(Live* live) {
    GtkWidget* view = GTK_WIDGET(live->view);
    if (gtk_widget_get_visible(view)) return;
    gtk_widget_show(view);
    gtk_widget_grab_focus(view);
  }

  // How long the first page took to become interactive, as the page's own navigation timing says
  // (from the request of the link the window opened).
  static constexpr const char* kFirstLoadTiming = "performance.getEntriesByType('navigation')[0].domInteractive";

  static void onFirstLoadTiming(GObject* view, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (!value) return;
    if (jsc_value_is_number(value)) logf("window: 页面在打开链接后 {:.0f} ms 可交互", jsc_value_to_double(value));
    g_object_unref(value);
  }

  static void onWebProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    Live* live = static_cast<Live*>(data);
    logf("window: 网页进程已结束（{}）", reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "other");
    if (!live->committed) {
      // The web view never showed the page: the window gives way to the default browser.
      live->host->run_.created = false;
      gtk_widget_destroy(live->window);
    }
  }

  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) {
    Live* live = static_cast<Live*>(data);
    const char* current = webkit_web_view_get_uri(live->view);
    std::string command, nonce;
    if (jsc_value_is_object(value)) {
      JSCValue* n = jsc_value_object_get_property(value, "n");
      JSCValue* c = jsc_value_object_get_property(value, "c");
      if (jsc_value_is_string(n) && jsc_value_is_string(c)) {
        gchar* ns = jsc_value_to_string(n);
        gchar* cs = jsc_value_to_string(c);
        nonce = ns;
        command = cs;
        g_free(ns);
        g_free(cs);
      }
      g_object_unref(n);
      g_object_unref(c);
    }
    const bool allowed = current && isSameOrigin(current, live->spec.origin) && constantTimeEq(nonce, live->nonce);
    std::string answer;
    if (allowed && command == "restart" && live->bindings.restart) answer = live->bindings.restart();
    if (allowed && command == "quit" && live->bindings.quit) answer = live->bindings.quit();
    if (allowed && command == "version") answer = live->bindings.version;
    if (answer.empty()) {
      webkit_script_message_reply_return_error_message(reply, "not allowed");
      return TRUE;
    }
    JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
  }

  // The page's own origin may show notifications (its reminder switch is the user's ask); other
  // permission requests keep the web view's default answer.
  static gboolean onPermission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
    const char* current = webkit_web_view_get_uri(view);
    if (current && isSameOrigin(current, static_cast<Live*>(data)->spec.origin)) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }

  // A page notification goes out as text through the desktop's notifier.
  static gboolean onNotification(WebKitWebView* view, WebKitNotification* notification, gpointer data) {
    Live* live = static_cast<Live*>(data);
    const char* current = webkit_web_view_get_uri(view);
    if (current && isSameOrigin(current, live->spec.origin)) {
      const char* title = webkit_notification_get_title(notification);
      const char* body = webkit_notification_get_body(notification);
      live->host->announce(title ? title : "", body ? body : "");
    }
    return TRUE;
  }

  static gboolean noContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
  }
};

// ---- downloads ----

namespace {

struct DownloadCallbacks {
  static void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecide), data);
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), data);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), data);
  }

  static gboolean onDecide(WebKitDownload* download, gchar* suggested, gpointer) {
    const std::string folder = downloadFolder();
    if (auto st = makeDirs(folder); !st.ok()) {
      logf("download: 无法创建下载文件夹：{}", st.error());
      webkit_download_cancel(download);
      return TRUE;
    }
    const std::string name = uniqueDownloadName(cleanDownloadName(suggested ? suggested : ""),
                                                [&](const std::string& n) { return fileExists(joinPath(folder, n)); });
    if (name.empty()) {
      webkit_download_cancel(download);
      return TRUE;
    }
    const std::string path = joinPath(folder, name);
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, FALSE);
    if (uri) webkit_download_set_destination(download, uri);
    g_free(uri);
    g_object_set_data_full(G_OBJECT(download), "velkin-name", g_strdup(name.c_str()), g_free);
    return TRUE;
  }

  static std::string nameOf(WebKitDownload* download) {
    const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "velkin-name"));
    return name ? name : "";
  }

  static void onFailed(WebKitDownload* download, GError* error, gpointer data) {
    g_object_set_data(G_OBJECT(download), "velkin-failed", GINT_TO_POINTER(1));
    const std::string name = nameOf(download);
    logf("download: 下载失败：{}（{}）", name.empty() ? "未命名文件" : name, error ? error->message : "");
    auto* host = static_cast<GtkWindowHost*>(data);
    host->announce("下载失败", name.empty() ? "文件没有保存下来" : name + " 没有保存下来");
  }

  static void onFinished(WebKitDownload* download, gpointer data) {
    if (g_object_get_data(G_OBJECT(download), "velkin-failed")) return;
    const std::string name = nameOf(download);
    logf("download: 已保存到下载文件夹：{}", name);
    static_cast<GtkWindowHost*>(data)->announce("下载完成", "已保存到下载文件夹：" + name);
  }
};

}  // namespace

// ---- the host ----

GtkWindowHost::GtkWindowHost(const DesktopUIOptions& options) : options_(options) {}

GtkWindowHost::~GtkWindowHost() = default;

void GtkWindowHost::announce(const std::string& title, const std::string& body) {
  if (options_.announce) options_.announce(title, body);
}

WindowRun GtkWindowHost::run(const WindowSpec& spec, const PageBindings& bindings) {
  auto ended = std::make_shared<std::promise<WindowRun>>();
  auto future = ended->get_future();
  postToGtk([this, spec, bindings, ended] {
    // Destroyed before it was made: the window counts as opened and closed at once, with no
    // geometry to save.
    if (destroyed_) {
      ended->set_value(WindowRun{true, {}});
      return;
    }
    run_ = WindowRun{true, {}};
    ended_ = ended;
    if (!create(spec, bindings)) {
      ended_.reset();
      ended->set_value(WindowRun{false, {}});
    }
  });
  return future.get();
}

WebKitWebContext* GtkWindowHost::sharedContext() {
  if (context_) return context_;
  const std::string dir = joinPath(options_.appDir, "webview");
  const std::string cache = joinPath(dir, "cache");
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dir.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  context_ = newPageContext(data);
  g_object_unref(data);
  g_signal_connect(context_, "download-started", G_CALLBACK(DownloadCallbacks::onStarted), this);
  return context_;
}

bool GtkWindowHost::create(const WindowSpec& spec, const PageBindings& bindings) {
  WebKitWebContext* context = nullptr;
  if (spec.wizard) {
    // The wizard keeps its web data in memory only.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    context = newPageContext(data);
    g_object_unref(data);
    g_signal_connect(context, "download-started", G_CALLBACK(DownloadCallbacks::onStarted), this);
  } else {
    context = sharedContext();
  }

  auto* live = new Live;
  live->host = this;
  live->spec = spec;
  live->bindings = bindings;
  live->nonce = mustRandomHex(16);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::velkin", G_CALLBACK(LiveCallbacks::onScriptMessage),
                   live);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "velkin", nullptr);
  const std::string allow = spec.origin + "/*";
  const gchar* allowList[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bindingScript(live->nonce).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = pageSettings();

  GObject* made = static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  if (spec.wizard) g_object_unref(context);
  if (!made) {
    delete live;
    return false;
  }
  live->view = WEBKIT_WEB_VIEW(made);
  GdkRGBA initial = rgbaOf(kInitialViewBackground);
  webkit_web_view_set_background_color(live->view, &initial);

  live->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(live->window);
  // Until the view's first frame the window itself shows: it takes the view's colour, not the
  // toolkit theme's (a light flash before a dark page).
  live->background = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(live->window), GTK_STYLE_PROVIDER(live->background),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_decorated(window, FALSE);
  if (!spec.iconPath.empty()) gtk_window_set_icon_from_file(window, spec.iconPath.c_str(), nullptr);
  GdkGeometry hints{};
  hints.min_width = spec.minWidth;
  hints.min_height = spec.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(window, spec.width, spec.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(live->view));
  gtk_widget_add_events(GTK_WIDGET(live->view), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);

  const struct {
    gpointer target;
    const char* signal;
    GCallback handler;
  } handlers[] = {
      {live->window, "delete-event", G_CALLBACK(LiveCallbacks::onDelete)},
      {live->window, "destroy", G_CALLBACK(LiveCallbacks::onDestroy)},
      {live->window, "configure-event", G_CALLBACK(LiveCallbacks::onConfigure)},
      {live->window, "window-state-event", G_CALLBACK(LiveCallbacks::onStateOrMap)},
      {live->window, "map-event", G_CALLBACK(LiveCallbacks::onStateOrMap)},
      {live->window, "unmap-event", G_CALLBACK(LiveCallbacks::onStateOrMap)},
      {live->view, "button-press-event", G_CALLBACK(LiveCallbacks::onPress)},
      {live->view, "motion-notify-event", G_CALLBACK(LiveCallbacks::onMotion)},
      {live->view, "decide-policy", G_CALLBACK(LiveCallbacks::onPolicy)},
      {live->view, "load-failed", G_CALLBACK(LiveCallbacks::onLoadFailed)},
      {live->view, "load-changed", G_CALLBACK(LiveCallbacks::onLoadChanged)},
      {live->view, "web-process-terminated", G_CALLBACK(LiveCallbacks::onWebProcessGone)},
      {live->view, "context-menu", G_CALLBACK(LiveCallbacks::noContextMenu)},
      {live->view, "permission-request", G_CALLBACK(LiveCallbacks::onPermission)},
      {live->view, "show-notification", G_CALLBACK(LiveCallbacks::onNotification)},
  };
  for (const auto& h : handlers) g_signal_connect(h.target, h.signal, h.handler, live);

  live_ = live;
  {
    std::lock_guard lock(mu_);
    snap_ = Snapshot{};
    snap_.open = true;
    snap_.primary = primaryArea();
  }
  bool bedtime = false;
  paintColors(theme_.setLight(false, &bedtime));
  logf("appearance: window theme applied (light=false bedtime={})", bedtime);
  // The page is asked for first: the web view starts its processes while the window is placed and
  // mapped, instead of after. The view itself is shown when the page answers (revealView).
  webkit_web_view_load_uri(live->view, spec.url.c_str());
  place(spec);
  gtk_widget_show(live->window);
  refreshSnapshot();
  return true;
}

void GtkWindowHost::place(const WindowSpec& spec) {
  GtkWindow* window = GTK_WINDOW(live_->window);
  ScreenArea primary;
  {
    std::lock_guard lock(mu_);
    primary = snap_.primary;
  }
  if (spec.wizard) {
    if (auto p = centerWindowSize(primary, spec.width, spec.height)) {
      gtk_window_move(window, p->x, p->y);
      gtk_window_resize(window, p->w, p->h);
    }
    return;
  }
  const WindowState saved = loadWindowState(options_.appDir, primary);
  const auto placement = placeMainWindow(saved, primary);
  if (!placement) return;
  gtk_window_move(window, placement->x, placement->y);
  gtk_window_resize(window, placement->w, placement->h);
  if (placement->maximized) gtk_window_maximize(window);
  normal_.record({placement->x, placement->y, placement->w, placement->h, false, true});
  if (saved.valid) {
    logf("window: restored {}x{} at {},{} max={}", saved.w, saved.h, saved.x, saved.y, saved.maximized);
  } else {
    logf("window: centered at {},{}", placement->x, placement->y);
  }
}

void GtkWindowHost::paintColors(const FrameColors& colors) {
  if (!live_) return;
  GdkRGBA background = rgbaOf(colors.caption);
  webkit_web_view_set_background_color(live_->view, &background);
  std::string css = "window { background-color: ";
  css.append(hexColor(colors.caption)).append("; }");
  gtk_css_provider_load_from_data(live_->background, css.c_str(), -1, nullptr);
  logf("appearance: frame colours caption={} border={} text={} dark={}", hexColor(colors.caption),
       hexColor(colors.border), hexColor(colors.text), colors.darkMode);
}

void GtkWindowHost::refreshSnapshot() {
  if (!live_) return;
  GtkWindow* window = GTK_WINDOW(live_->window);
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &w, &h);
  GdkWindow* gw = gtk_widget_get_window(live_->window);
  const unsigned state = gw ? static_cast<unsigned>(gdk_window_get_state(gw)) : 0u;
  MonitorRect mon;
  if (GdkDisplay* display = gdk_display_get_default(); display && gw) {
    if (GdkMonitor* m = gdk_display_get_monitor_at_window(display, gw)) {
      GdkRectangle work;
      gdk_monitor_get_workarea(m, &work);
      const int index = monitorIndex(display, m);
      // Without a monitor marked primary the first one counts, as placement takes it.
      const bool primary = gdk_monitor_is_primary(m) || (gdk_display_get_primary_monitor(display) == nullptr && index == 0);
      mon = {x, y, x + w, y + h, work.x, work.y, work.x + work.width, work.y + work.height, primary, true,
             static_cast<std::uint64_t>(index + 1)};
    }
  }
  {
    std::lock_guard lock(mu_);
    snap_.x = x;
    snap_.y = y;
    snap_.w = w;
    snap_.h = h;
    snap_.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    snap_.iconified = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    snap_.visible = gtk_widget_get_visible(live_->window);
    snap_.monitor = mon;
    if (!snap_.maximized && !snap_.iconified) {
      snap_.restoreW = w;
      snap_.restoreH = h;
    }
  }
  changed_.notify_all();
}

void GtkWindowHost::observeMoveResize() {
  refreshSnapshot();
  Snapshot s;
  {
    std::lock_guard lock(mu_);
    s = snap_;
  }
  if (!s.open || s.iconified) return;
  if (!s.maximized && s.w >= kMinSavedWindowWidth && s.h >= kMinSavedWindowHeight) {
    normal_.record({s.x, s.y, s.w, s.h, false, true});
  }
  if (options_.onMoveResizeSettled && live_ && !live_->spec.wizard) options_.onMoveResizeSettled();
}

WindowState GtkWindowHost::captureFrom(const Snapshot& s) const {
  CaptureContext ctx;
  ctx.saved = loadWindowState(options_.appDir, s.primary);
  ctx.normal = normal_.get();
  if (options_.miniModePreState) std::tie(ctx.miniActive, ctx.miniSaved) = options_.miniModePreState();
  if (s.iconified) return captureMinimized(ctx);
  return captureFromRect(s.x, s.y, s.x + s.w, s.y + s.h, s.maximized, ctx);
}

void GtkWindowHost::onDeleted() {
  if (!live_ || live_->spec.wizard) return;
  refreshSnapshot();
  Snapshot s;
  {
    std::lock_guard lock(mu_);
    s = snap_;
  }
  run_.capturedAtClose = captureFrom(s);
}

void GtkWindowHost::onDestroyed() {
  Live* live = live_;
  if (!live) return;
  if (live->settleTimer) g_source_remove(live->settleTimer);
  if (live->stripTimer) g_source_remove(live->stripTimer);
  live_ = nullptr;
  {
    std::lock_guard lock(mu_);
    snap_.open = false;
    snap_.visible = false;
    ++drag_.generation;
    drag_.running = false;
  }
  changed_.notify_all();
  g_object_unref(live->background);
  delete live;
  if (auto ended = std::move(ended_)) ended->set_value(run_);
}

// ---- what the request handlers call ----

bool GtkWindowHost::isOpen() const {
  std::lock_guard lock(mu_);
  return snap_.open;
}

bool GtkWindowHost::isMaximized() const {
  std::lock_guard lock(mu_);
  return snap_.open && snap_.maximized;
}

void GtkWindowHost::minimize() {
  postToGtk([this] {
    if (live_) gtk_window_iconify(GTK_WINDOW(live_->window));
  });
}

bool GtkWindowHost::toggleMax() {
  bool was = false;
  {
    std::lock_guard lock(mu_);
    if (!snap_.open) return false;
    was = snap_.maximized;
  }
  postToGtk([this, was] {
    if (!live_) return;
    if (was) {
      gtk_window_unmaximize(GTK_WINDOW(live_->window));
    } else {
      gtk_window_maximize(GTK_WINDOW(live_->window));
    }
  });
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, kMaximizeConfirmBound, [&] { return !snap_.open || snap_.maximized != was; });
  return snap_.open && snap_.maximized;
}

void GtkWindowHost::postClose() {
  postToGtk([this] {
    if (live_) gtk_window_close(GTK_WINDOW(live_->window));
  });
}

void GtkWindowHost::destroy() {
  destroyed_ = true;
  postClose();
}

void GtkWindowHost::dragBegin() {
  postToGtk([this] { startDragOnLoop(); });
}

namespace {

struct DragTick {
  GtkWindowHost* host;
  std::uint64_t generation;
  int offsetX, offsetY;
  int lastX, lastY;
  bool moved;
};

}  // namespace

void GtkWindowHost::startDragOnLoop() {
  if (!live_) return;
  std::uint64_t generation = 0;
  Snapshot s;
  {
    std::lock_guard lock(mu_);
    if (drag_.running) return;
    drag_.running = true;
    generation = ++drag_.generation;
    s = snap_;
  }
  int cx = 0, cy = 0;
  bool down = false;
  if (!readPointer(cx, cy, down)) {
    std::lock_guard lock(mu_);
    drag_.running = false;
    return;
  }
  int left = s.x, top = s.y;
  if (s.maximized) {
    const double ratio = dragGrabRatio(cx, s.x, s.x + s.w);
    const int restoredWidth = s.restoreW > 0 ? s.restoreW : kDefaultWindowWidth;
    const Point origin = dragRestoreOrigin(cx, cy, restoredWidth, ratio);
    gtk_window_unmaximize(GTK_WINDOW(live_->window));
    gtk_window_move(GTK_WINDOW(live_->window), origin.x, origin.y);
    left = origin.x;
    top = origin.y;
  }
  auto* tick = new DragTick{this, generation, cx - left, cy - top, cx, cy, false};
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kDragTickMs,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<DragTick*>(data);
        GtkWindowHost* host = t->host;
        {
          std::lock_guard lock(host->mu_);
          if (host->drag_.generation != t->generation || !host->live_) return G_SOURCE_REMOVE;
        }
        int x = 0, y = 0;
        bool leftDown = false;
        if (!readPointer(x, y, leftDown) || !leftDown) {
          host->finishDrag(t->generation, t->moved, y);
          return G_SOURCE_REMOVE;
        }
        if (x == t->lastX && y == t->lastY) return G_SOURCE_CONTINUE;
        t->lastX = x;
        t->lastY = y;
        t->moved = true;
        gtk_window_move(GTK_WINDOW(host->live_->window), x - t->offsetX, y - t->offsetY);
        return G_SOURCE_CONTINUE;
      },
      tick, [](gpointer data) { delete static_cast<DragTick*>(data); });
}

void GtkWindowHost::finishDrag(std::uint64_t generation, bool moved, int cursorY) {
  {
    std::lock_guard lock(mu_);
    if (drag_.generation != generation) return;
    drag_.running = false;
  }
  if (live_ && dragEndMaximizes(moved, cursorY)) gtk_window_maximize(GTK_WINDOW(live_->window));
  observeMoveResize();
}

void GtkWindowHost::dragEnd() {
  bool wasRunning = false;
  {
    std::lock_guard lock(mu_);
    wasRunning = drag_.running;
    drag_.running = false;
    ++drag_.generation;
  }
  if (wasRunning) postToGtk([this] { observeMoveResize(); });
}

void GtkWindowHost::applyTheme(bool light) {
  bool bedtime = false;
  const FrameColors colors = theme_.setLight(light, &bedtime);
  postToGtk([this, colors, light, bedtime] {
    if (!live_) return;
    paintColors(colors);
    logf("appearance: window theme applied (light={} bedtime={})", light, bedtime);
  });
}

void GtkWindowHost::setBedtimeTint(bool on) {
  bool light = false;
  const FrameColors colors = theme_.setBedtime(on, &light);
  postToGtk([this, colors, on, light] {
    if (!live_) return;
    paintColors(colors);
    logf("appearance: bedtime border tint updated (active={} light={})", on, light);
  });
}

void GtkWindowHost::evalScript(const std::string& script) {
  postToGtk([this, script] {
    if (live_) webkit_web_view_evaluate_javascript(live_->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkWindowHost::setTitle(const std::string& title) {
  postToGtk([this, title] {
    if (live_) gtk_window_set_title(GTK_WINDOW(live_->window), title.c_str());
  });
}

WindowState GtkWindowHost::captureState() {
  Snapshot s;
  {
    std::lock_guard lock(mu_);
    s = snap_;
  }
  if (!s.open) return {};
  return captureFrom(s);
}

void GtkWindowHost::saveState(const WindowState& state) { saveWindowState(options_.appDir, state); }

void GtkWindowHost::moveToStripRect(const WindowRect& rect) {
  GtkWindow* window = GTK_WINDOW(live_->window);
  gtk_window_move(window, rect.x, rect.y);
  gtk_window_resize(window, rect.w, rect.h);
  gtk_widget_show(live_->window);
  live_->stripTarget = rect;
  live_->stripChecks = 0;
  live_->stripChecksAtRest = 0;
  if (!live_->stripTimer) live_->stripTimer = g_timeout_add(kStripCheckMs, LiveCallbacks::onStripCheck, live_);
}

void GtkWindowHost::showAsStrip(const WindowRect& rect) {
  postToGtk([this, rect] {
    if (!live_) return;
    GtkWindow* window = GTK_WINDOW(live_->window);
    gtk_window_unmaximize(window);
    GdkGeometry hints{};
    hints.min_width = 1;
    hints.min_height = 1;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_keep_above(window, TRUE);
    moveToStripRect(rect);
    logf("window: mini strip at {},{} {}x{}", rect.x, rect.y, rect.w, rect.h);
  });
}

void GtkWindowHost::restoreFromStrip(const WindowRect& rect) {
  postToGtk([this, rect] {
    if (!live_) return;
    GtkWindow* window = GTK_WINDOW(live_->window);
    gtk_window_set_keep_above(window, FALSE);
    GdkGeometry hints{};
    hints.min_width = live_->spec.minWidth;
    hints.min_height = live_->spec.minHeight;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    moveToStripRect(rect);
    logf("window: back from the mini strip to {},{} {}x{}", rect.x, rect.y, rect.w, rect.h);
  });
}

MonitorRect GtkWindowHost::monitorRect() const {
  std::lock_guard lock(mu_);
  return snap_.open && !snap_.iconified ? snap_.monitor : MonitorRect{};
}

}  // namespace velkin
