// The window optics: classification as a table, and the cache the room stage keeps.
#include "features/stage/window_optics.h"

#include "features/stage/window_roof_store.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// A window at x from left to right on a 1920 × 1040 work area of monitor 1 (primary).
MonitorRect at(int left, int right, std::uint64_t monitor = 1, bool primary = true) {
  // Top and bottom are fixed at 100 and 900, so these windows are 800 high and a test varies just
  // the sides and the monitor.
  return {left, 100, right, 900, 0, 0, 1920, 1040, primary, true, monitor};
}

TEST(WindowOptics, ClassifiesDockSideLightNarrownessAndMonitorTransits) {
  // The moment differs from the remembered transit times 0 and 5, so a result equal to it can only
  // be a fresh stamp.
  constexpr std::int64_t kNow = 1'800'000'000'000;
  // A left edge up to 28 px docks the window and 29 does not. Touching both sides, as when
  // maximised, counts as centre. The lock centres the light but leaves the dock side alone. A
  // remembered monitor of 0 means none seen yet, so the first observation is no transit, and a
  // current monitor of 0 leaves the remembered one in place. Widths from 1 to 680 are narrow,
  // while an inside-out rectangle (400 - 500) gives width 0 and is not.
  const struct {
    const char* name;
    MonitorRect geometry;
    bool lock;
    std::uint64_t rememberedMonitor;
    std::int64_t rememberedTransit;
    const char* dock;
    const char* light;
    std::int64_t transit;
    std::uint64_t remember;
    bool narrow;
    int width;
  } cases[] = {
      {"28 px from the left edge", at(28, 1128), false, 1, 0, "left", "left", 0, 1, false, 1100},
      {"29 px from the left edge", at(29, 1129), false, 1, 0, "center", "center", 0, 1, false, 1100},
      {"overhanging the left edge", at(-40, 1000), false, 1, 0, "left", "left", 0, 1, false, 1040},
      {"maximised", at(0, 1920), false, 1, 0, "center", "center", 0, 1, false, 1920},
      {"the right half", at(960, 1920), false, 1, 0, "right", "right", 0, 1, false, 960},
      {"the light lock on", at(0, 900), true, 1, 0, "left", "center", 0, 1, false, 900},
      {"the first observation", at(300, 1300), false, 0, 0, "center", "center", 0, 1, false, 1000},
      {"moved to monitor 2", at(300, 1300, 2, false), false, 1, 0, "center", "center", kNow, 2, false, 1000},
      {"back to monitor 1", at(300, 1300, 1), false, 2, 5, "center", "center", kNow, 1, false, 1000},
      {"the same monitor keeps the transit", at(300, 1300, 2, false), false, 2, 5, "center", "center", 5, 2, false, 1000},
      {"an unknown monitor keeps the remembered one", at(300, 1300, 0), false, 2, 5, "center", "center", 5, 2, false, 1000},
      {"680 wide", at(500, 1180), false, 1, 0, "center", "center", 0, 1, true, 680},
      {"681 wide", at(500, 1181), false, 1, 0, "center", "center", 0, 1, false, 681},
      {"0 wide", at(500, 500), false, 1, 0, "center", "center", 0, 1, false, 0},
      {"turned inside out", at(500, 400), false, 1, 0, "center", "center", 0, 1, false, 0},
  };
  for (const auto& c : cases) {
    // The trace adds the case name to any failure in the loop body, since the checks below do not
    // print it themselves.
    SCOPED_TRACE(c.name);
    const OpticsClassification got =
        classifyWindowRoofOptics(c.geometry, c.lock, c.rememberedMonitor, c.rememberedTransit, kNow);
    EXPECT_EQ(got.optics.dock_side, c.dock);
    EXPECT_EQ(got.optics.effective_light_side, c.light);
    EXPECT_EQ(got.optics.lock_default_light, c.lock);
    EXPECT_EQ(got.optics.is_secondary_monitor, !c.geometry.primary);
    EXPECT_EQ(got.optics.corridor_transit_at_ms, c.transit);
    EXPECT_EQ(got.monitorToRemember, c.remember);
    // A change is reported exactly when the transit is stamped with the current moment; a kept
    // older stamp is no change.
    EXPECT_EQ(got.monitorChanged, c.transit == kNow);
    EXPECT_EQ(got.optics.is_narrow_peep, c.narrow);
    EXPECT_EQ(got.optics.window_w, c.width);
    EXPECT_EQ(got.optics.window_h, 800);
  }
}

// The stage carries the last observation from call to call, so the order of the steps matters:
// default first, then a live window, then the cache, then another monitor.
TEST(WindowOptics, WithoutAPlacedWindowTheCacheOrTheDefaultAnswersWithTheCurrentLock) {
  RoomStage stage;
  FakeWindow window;
  // The default has a centred dock and light and the size 1180 by 830, but its lock flag is
  // already the one passed in.
  EXPECT_EQ(computeOwnWindowRoofOptics(stage, window, true),
            (v05WindowRoofOptics{"center", "center", true, false, 0, false, 1180, 830}))
      << "nothing observed yet";

  window.setMonitor(at(0, 1000));
  // This live reading also fills the stage's cache, which the next two steps depend on.
  const v05WindowRoofOptics live = computeOwnWindowRoofOptics(stage, window, false);
  EXPECT_EQ(live.dock_side, "left");
  EXPECT_EQ(live.effective_light_side, "left");

  window.setMonitor({});  // minimised
  // The dock side and the width come from the cache, but the lock is now on, so the light is
  // worked out again and moves from left to centre.
  const v05WindowRoofOptics cached = computeOwnWindowRoofOptics(stage, window, true);
  EXPECT_EQ(cached.dock_side, "left");
  EXPECT_EQ(cached.effective_light_side, "center");
  EXPECT_TRUE(cached.lock_default_light);
  EXPECT_EQ(cached.window_w, 1000);

  // The monitor seen before minimising still counts: another one afterwards is a transit.
  window.setMonitor(at(0, 1000, 2, false));
  // The call stamps its own clock time, which a test cannot foresee, so it checks just that a
  // stamp was set. Monitor 1 was remembered through the minimised spell, which makes monitor 2 a
  // change.
  EXPECT_GT(computeOwnWindowRoofOptics(stage, window, false).corridor_transit_at_ms, 0);
}

TEST(WindowOptics, AnObservationReadsTheLightLockAndPushesTheEventIntoThePage) {
  TempDir dir;
  v05WindowRoofPersisted roof;
  roof.lock_default_light = true;
  // The lock must be on disk before the notification, which gets it from the state folder and not
  // from an argument.
  ASSERT_TRUE(saveWindowRoofStateAtomic(dir.path(), roof).ok());
  RoomStage stage;
  FakeWindow window;
  // From 1000 to 1920 the window is 920 wide and touches the right edge, so it docks right, while
  // the saved lock keeps the light centred.
  window.setMonitor(at(1000, 1920));
  notifyWindowRoofGeometryChanged(stage, window, dir.path());
  // The whole script is compared, key order included, because the page receives these field names
  // as the event's detail. The try and catch keep an error in dispatching from leaving the script.
  EXPECT_EQ(window.calls(),
            std::vector<std::string>{
                "eval:try{window.dispatchEvent(new CustomEvent(\"velkin:window-optics\",{detail:"
                R"({"dock_side":"right","effective_light_side":"center","lock_default_light":true,)"
                R"("is_secondary_monitor":false,"corridor_transit_at_ms":0,"is_narrow_peep":false,)"
                R"("window_w":920,"window_h":800}}));}catch(e){})"});

  // The earlier call stays in the list, so a count still at 1 shows that a closed window gets
  // nothing.
  window.setOpen(false);
  notifyWindowRoofGeometryChanged(stage, window, dir.path());
  EXPECT_EQ(window.calls().size(), 1u) << "no window, no script";
}

}  // namespace
}  // namespace velkin
