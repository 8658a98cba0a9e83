// The mini companion: the desktop window folded into a small keep-above strip and back.
//
// Entering captures the window's geometry first (the capture itself reads the mini state, so the
// mini-mode lock is not held then), then under the lock fixes the pre-mini geometry once (the
// captured one when valid, else the fallback when valid, else the built-in one) and posts the
// strip move. Leaving takes and clears the held geometry and posts the move back to it; a
// maximised window comes back as a normal one at its saved rectangle. With no window open the
// state changes and nothing moves. While the strip is shown the window's saves keep the pre-mini
// geometry (the window host asks getMiniModePreState).
//
// Route /api/v05-stage/mini-companion (body cap 4,096): GET reads the mode; POST {"active": bool}
// switches it (the first JSON value within the cap counts, other members are ignored); anything
// undecodable is 400 INVALID_JSON, another method 405 METHOD_NOT_ALLOWED.
#pragma once

#include "features/stage/room_stage.h"

namespace velkin {

class PartnerRouteBindings;

inline constexpr int kMiniStripX = 48;
inline constexpr int kMiniStripY = 48;
inline constexpr int kMiniStripWidth = 280;
inline constexpr int kMiniStripHeight = 64;
// The pre-mini geometry when nothing valid is known.
inline constexpr WindowState kBuiltInPreMiniState{120, 80, 1180, 760, false, true};

// Both read together under the mini-mode lock.
MiniModeState getMiniModePreState(RoomStage& stage);
bool IsMiniCompanionMode(RoomStage& stage);
// window: the open window, or nullptr. Returns the pre-mini geometry in force.
WindowState EnterMiniCompanionMode(RoomStage& stage, WindowHost* window, const WindowState& fallback);
// Returns the geometry that was held (all zero when none was).
WindowState ExitMiniCompanionMode(RoomStage& stage, WindowHost* window);

void bindMiniCompanionRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
