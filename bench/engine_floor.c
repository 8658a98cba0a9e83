/* The engine's floor: what a bare window of this web engine costs. One undecorated window of the
 * desktop's first-start size (1180 x 830, centred on the primary monitor) holding one web view
 * with the engine's own settings, showing a tiny inline page, or the page at URL when one is
 * given. Whatever the desktop's window costs beyond this program is the desktop's own. The inline
 * page's three lines stand on rows the window bench samples for its first paint (bench/window.py,
 * STRIP_ROWS), so that its paint is seen as the desktop's is.
 *
 *   velkin_engine_floor [URL]
 *
 * Prints "interactive <ms>" once the first page has loaded (its navigation timing's DOM
 * interactive) and runs until SIGTERM or SIGINT. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

enum { kWidth = 1180, kHeight = 830 };

static const char kInlinePage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>floor</title>"
    "<style>body { font: 15px sans-serif; margin: 0 40px; }"
    " p { position: absolute; margin: 0; transform: translateY(-50%); }</style>"
    "</head><body>"
    "<p style=\"top: 8%\">The engine's floor.</p><p style=\"top: 44%\">One window, one web view, three lines.</p>"
    "<p style=\"top: 80%\">Nothing else.</p></body></html>";

static gboolean on_quit_signal(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static void on_timing(GObject *view, GAsyncResult *result, gpointer data) {
  (void)data;
  JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, NULL);
  if (!value) return;
  if (jsc_value_is_number(value)) {
    printf("interactive %.1f\n", jsc_value_to_double(value));
    fflush(stdout);
  }
  g_object_unref(value);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  gboolean *timed = data;
  if (event != WEBKIT_LOAD_FINISHED || *timed) return;
  *timed = TRUE;
  webkit_web_view_evaluate_javascript(view, "performance.getEntriesByType('navigation')[0].domInteractive", -1,
                                      NULL, NULL, NULL, on_timing, NULL);
}

static void centre_on_primary(GtkWindow *window) {
  GdkDisplay *display = gdk_display_get_default();
  GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  gtk_window_move(window, area.x + (area.width - kWidth) / 2, area.y + (area.height - kHeight) / 2);
}

int main(int argc, char **argv) {
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "velkin_engine_floor: no display\n");
    return 1;
  }
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gboolean timed = FALSE;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &timed);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "velkin-engine-floor");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  if (argc > 1) {
    webkit_web_view_load_uri(view, argv[1]);
  } else {
    webkit_web_view_load_html(view, kInlinePage, "http://127.0.0.1/");
  }
  centre_on_primary(GTK_WINDOW(window));
  gtk_widget_show_all(window);

  g_unix_signal_add(SIGTERM, on_quit_signal, NULL);
  g_unix_signal_add(SIGINT, on_quit_signal, NULL);
  gtk_main();
  return 0;
}
