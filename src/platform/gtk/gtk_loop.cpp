/*
 * Hands closures to the GTK main loop as one-shot idle sources, optionally waiting on a promise
 * for completion.
 */
#include "platform/gtk/gtk_loop.h"

#include <glib.h>

#include <chrono>
#include <future>
#include <memory>

namespace velkin {

void postToGtk(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool runOnGtk(const std::function<void()>& fn, int boundMs) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  // The closure owns copies of fn and the promise because it can still run after the wait timed
  // out; false therefore doesn't mean fn was dropped.
  postToGtk([fn, done] {
    fn();
    done->set_value();
  });
  return future.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready;
}

}  // namespace velkin
