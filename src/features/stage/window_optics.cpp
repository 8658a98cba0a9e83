/*
 * Turns the rectangles of the desktop window and its monitor's work area into the optics that the
 * page lights the room from. The classifier itself touches no shared state: its caller reads the
 * remembered monitor and transit time from the room stage's cache and stores the new ones under
 * the same hold of the optics lock. That cache also answers when no geometry can be had.
 */
#include "features/stage/window_optics.h"

#include "common/clock.h"
#include "common/json.h"
#include "features/stage/window_roof_store.h"

#include <algorithm>

namespace velkin {

void bindFields(RecordFields& fields, v05WindowRoofOptics& o) {
  fields.add("dock_side", o.dock_side)
      .add("effective_light_side", o.effective_light_side)
      .add("lock_default_light", o.lock_default_light)
      .add("is_secondary_monitor", o.is_secondary_monitor)
      .add("corridor_transit_at_ms", o.corridor_transit_at_ms)
      .add("is_narrow_peep", o.is_narrow_peep)
      .add("window_w", o.window_w)
      .add("window_h", o.window_h);
}

namespace {

// A gap is also near when negative, as when the window hangs over the edge. Near both edges gives
// "center": in a work area from 0 to 1920, a window from 20 to 1200 is "left", one from 0 to 1920
// "center".
std::string dockSide(const MonitorRect& g) {
  const bool nearLeft = g.left - g.workLeft <= kDockNearPx;
  const bool nearRight = g.workRight - g.right <= kDockNearPx;
  if (nearLeft && !nearRight) return "left";
  if (nearRight && !nearLeft) return "right";
  return "center";
}

// Leaves dock_side alone, so the light can follow the dock again once the lock is off.
v05WindowRoofOptics withLightLock(v05WindowRoofOptics optics, bool lockDefaultLight) {
  optics.lock_default_light = lockDefaultLight;
  optics.effective_light_side = lockDefaultLight ? "center" : optics.dock_side;
  return optics;
}

// Classifies under the optics lock and keeps the result.
v05WindowRoofOptics classifyAndCache(RoomStage& stage, const MonitorRect& geometry, bool lockDefaultLight) {
  // Held from the read of the remembered monitor to the last store, so that two overlapping calls
  // cannot both compare against the same old monitor.
  const StageLock held = stage.lockOptics();
  WindowOpticsCache& cache = stage.opticsCache(held);
  const OpticsClassification c =
      classifyWindowRoofOptics(geometry, lockDefaultLight, cache.monitor, cache.transitAtMs, unixMillis());
  cache.optics = c.optics;
  cache.monitor = c.monitorToRemember;
  cache.transitAtMs = c.optics.corridor_transit_at_ms;
  cache.filled = true;
  return c.optics;
}

}  // namespace

OpticsClassification classifyWindowRoofOptics(const MonitorRect& geometry, bool lockDefaultLight,
                                              std::uint64_t rememberedMonitor, std::int64_t rememberedTransitAtMs,
                                              std::int64_t nowMs) {
  OpticsClassification out;
  v05WindowRoofOptics& o = out.optics;
  o.dock_side = dockSide(geometry);
  o.is_secondary_monitor = !geometry.primary;
  // Needs two known ids, so the first placement is no transit: from 0 to monitor 7 the time stays
  // as it was, from 7 to 9 it becomes nowMs.
  if (rememberedMonitor != 0 && geometry.monitor != 0 && geometry.monitor != rememberedMonitor) {
    o.corridor_transit_at_ms = nowMs;
    out.monitorToRemember = geometry.monitor;
    out.monitorChanged = true;
  } else {
    o.corridor_transit_at_ms = rememberedTransitAtMs;
    // An unknown monitor (0) does not erase the remembered one.
    out.monitorToRemember = geometry.monitor != 0 ? geometry.monitor : rememberedMonitor;
  }
  o.window_w = std::max(0, geometry.right - geometry.left);
  o.window_h = std::max(0, geometry.bottom - geometry.top);
  // A width of 680 is still narrow; an empty or inverted rectangle, clamped to 0, is not.
  o.is_narrow_peep = o.window_w > 0 && o.window_w <= kNarrowPeepMaxWidthPx;
  o = withLightLock(o, lockDefaultLight);
  return out;
}

v05WindowRoofOptics computeOwnWindowRoofOptics(RoomStage& stage, WindowHost& window, bool lockDefaultLight) {
  if (window.isOpen()) {
    const MonitorRect geometry = window.monitorRect();
    if (geometry.ok) return classifyAndCache(stage, geometry, lockDefaultLight);
  }
  const StageLock held = stage.lockOptics();
  const WindowOpticsCache& cache = stage.opticsCache(held);
  // The cached optics may carry an older light lock, so the caller's is applied again.
  return withLightLock(cache.filled ? cache.optics : v05WindowRoofOptics{}, lockDefaultLight);
}

v05WindowRoofOptics ObserveWindowRoofMoveResize(RoomStage& stage, WindowHost& window, const std::string& appDir) {
  const bool lock = loadWindowRoofStateZeroWrite(appDir, std::chrono::system_clock::now()).lock_default_light;
  return computeOwnWindowRoofOptics(stage, window, lock);
}

std::string windowOpticsScript(const v05WindowRoofOptics& optics) {
  return "try{window.dispatchEvent(new CustomEvent(\"velkin:window-optics\",{detail:" +
         dumpJson(recordJson(optics)) + "}));}catch(e){}";
}

void dispatchWindowOpticsToWebView(WindowHost& window, const v05WindowRoofOptics& optics) {
  if (!window.isOpen()) return;
  window.evalScript(windowOpticsScript(optics));
}

void notifyWindowRoofGeometryChanged(RoomStage& stage, WindowHost& window, const std::string& appDir) {
  dispatchWindowOpticsToWebView(window, ObserveWindowRoofMoveResize(stage, window, appDir));
}

}  // namespace velkin
