// The window optics: which work-area edge the desktop window hugs, where the room's light falls
// from, whether the window sits on a secondary monitor (and when it last changed monitor), and
// whether it is a narrow peep window. The room page lights the room from them.
//
// Nothing polls. The window host reports the end of every move, resize or drag (and the first
// placement) through a callback; the application then runs notifyWindowRoofGeometryChanged on a
// task of its own, which classifies the live window, updates the cache (RoomStage, under the
// optics lock) and pushes the optics into the page as the window event "velkin:window-optics".
// The roof route asks computeOwnWindowRoofOptics. The window host itself keeps the normal
// desktop geometry of each settled move (NormalDesktopState), so observing does not record it.
//
// Sizes are physical pixels; the display scale is 1 here, so px(n) is n.
#pragma once

#include "features/stage/room_stage.h"
#include "features/stage/window_optics_state.h"

#include <cstdint>
#include <string>

namespace velkin {

inline constexpr int kDockNearPx = 28;
inline constexpr int kNarrowPeepMaxWidthPx = 680;

struct OpticsClassification {
  v05WindowRoofOptics optics;
  std::uint64_t monitorToRemember = 0;
  bool monitorChanged = false;
};

// Pure: the optics of a window at geometry (its rectangle, its monitor's work area, the monitor's
// id and primary flag) with the light lock, given the remembered monitor and transit time.
OpticsClassification classifyWindowRoofOptics(const MonitorRect& geometry, bool lockDefaultLight,
                                              std::uint64_t rememberedMonitor, std::int64_t rememberedTransitAtMs,
                                              std::int64_t nowMs);

// The live window's optics (the light lock read from window_roof.json without the roof-store
// lock), the cache updated; without an open, placed window the cached or default optics.
v05WindowRoofOptics ObserveWindowRoofMoveResize(RoomStage& stage, WindowHost& window, const std::string& appDir);
// The same for the roof route, with the light lock it read.
v05WindowRoofOptics computeOwnWindowRoofOptics(RoomStage& stage, WindowHost& window, bool lockDefaultLight);
// The script that fires "velkin:window-optics" with the optics as its detail, errors swallowed.
std::string windowOpticsScript(const v05WindowRoofOptics& optics);
// Hands that script to the open window (not waited for); nothing without one.
void dispatchWindowOpticsToWebView(WindowHost& window, const v05WindowRoofOptics& optics);
// Observe, then push to the page.
void notifyWindowRoofGeometryChanged(RoomStage& stage, WindowHost& window, const std::string& appDir);

}  // namespace velkin
