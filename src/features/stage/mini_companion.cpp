/*
 * Switches the desktop window between its normal geometry and the strip, and serves the route that
 * reads or flips that mode. The flag and the saved geometry live in RoomStage and are touched
 * under the mini-mode lock. A POST picks the enter or exit function, which changes the state first
 * and then asks the window, if one is open, to move. Entering must capture before locking, because
 * the capture takes the same lock.
 */
#include "features/stage/mini_companion.h"

#include "features/stage/stage_mode_request.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

namespace velkin {

namespace {

struct MiniCompanionRequest {
  // Optional so that a body without the member can be told from one that says false.
  std::optional<bool> active;  // required
};

void bindFields(RecordFields& fields, MiniCompanionRequest& r) { fields.add("active", r.active); }

const Json& stripSize() {
  static const Json size{{"w", kMiniStripWidth}, {"h", kMiniStripHeight}};
  return size;
}

Json windowStateJson(const WindowState& s) {
  return {{"X", s.x}, {"Y", s.y}, {"W", s.w}, {"H", s.h}, {"Maximized", s.maximized}, {"Valid", s.valid}};
}

void handleV05StageMiniCompanion(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::named)) return;
  RoomStage& stage = desk.feature<RoomStage>();
  if (r.method == "GET") {
    // One snapshot feeds both fields of the reply, so the flag and the validity belong to the same
    // moment.
    const MiniModeState state = getMiniModePreState(stage);
    writePartnerV07JSON(w, 200, {{"ok", true},
                                 {"active", state.active},
                                 {"window_size", stripSize()},
                                 {"pre_mini_valid", state.preMini.valid}});
    return;
  }
  MiniCompanionRequest req;
  if (!decodeStageModeBody(w, r, req) || !req.active) return writeStageModeRefusal(w, "INVALID_JSON");
  const bool active = *req.active;
  WindowHost* window = desk.window().isOpen() ? &desk.window() : nullptr;
  // The route has no geometry of its own to offer: without a valid capture, the empty fallback
  // lets kBuiltInPreMiniState apply.
  const WindowState preMini = active ? EnterMiniCompanionMode(stage, window, WindowState{})
                                      : ExitMiniCompanionMode(stage, window);
  writePartnerV07JSON(w, 200, {{"ok", true},
                               {"active", IsMiniCompanionMode(stage)},
                               {"window_size", stripSize()},
                               {"pre_mini_state", windowStateJson(preMini)}});
}

}  // namespace

// The result is copied out while the lock is held, so the caller may use it freely afterwards, but
// it does not follow later changes.
MiniModeState getMiniModePreState(RoomStage& stage) {
  const StageLock held = stage.lockMini();
  return stage.mini(held);
}

bool IsMiniCompanionMode(RoomStage& stage) { return getMiniModePreState(stage).active; }

WindowState EnterMiniCompanionMode(RoomStage& stage, WindowHost* window, const WindowState& fallback) {
  // The capture reads the mini state itself: it runs before the lock is taken.
  const WindowState captured = window ? window->captureState() : WindowState{};
  const StageLock held = stage.lockMini();
  MiniModeState& mini = stage.mini(held);
  // Entering twice keeps the first geometry; otherwise the second call could save the strip's own
  // rectangle as the place to return to.
  if (!mini.active) {
    mini.preMini = captured.valid ? captured : fallback.valid ? fallback : kBuiltInPreMiniState;
    mini.active = true;
  }
  // Outside the check above, so a repeated enter still asks for the strip's position and size
  // again.
  if (window) window->showAsStrip({kMiniStripX, kMiniStripY, kMiniStripWidth, kMiniStripHeight});
  return mini.preMini;
}

WindowState ExitMiniCompanionMode(RoomStage& stage, WindowHost* window) {
  const StageLock held = stage.lockMini();
  MiniModeState& mini = stage.mini(held);
  // Copied before the reset on the next line clears it.
  const WindowState taken = mini.preMini;
  mini = MiniModeState{};
  // Leaving when the strip was not active finds an invalid, all-zero geometry and moves nothing.
  if (window && taken.valid) {
    window->restoreFromStrip({static_cast<int>(taken.x), static_cast<int>(taken.y), static_cast<int>(taken.w),
                              static_cast<int>(taken.h)});
  }
  return taken;
}

void bindMiniCompanionRoute(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v05-stage/mini-companion", handleV05StageMiniCompanion);
}

}  // namespace velkin
