// The saved window geometry: window.json's form, its bounds, placement and the capture rules.
#include "platform/window_geometry.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velkin {
namespace {

// These tests take a window's geometry through its whole life: written to and read from
// window.json, checked against the screen, turned into a placement, and captured again from a live
// rectangle. A WindowState lists x, y, width, height, maximized and valid in that order, and a
// default one means that nothing usable is known. The screen is an origin-based 1920 by 1080 area,
// so the limits and centres below can be worked out by hand. The tests share no changing state and
// can run in any order.
const ScreenArea kScreen{0, 0, 1920, 1080};

// The arguments go from the state in the file to the normal desktop state, the mini strip flag and
// the mini strip's own state. Their defaults mean nothing known, so a case names just the sources
// it needs.
CaptureContext ctx(WindowState saved = {}, WindowState normal = {}, bool mini = false, WindowState miniSaved = {}) {
  return {saved, normal, mini, miniSaved};
}

TEST(WindowStateFile, ExactFormAndRoundTrip) {
  TempDir dir;
  saveWindowState(dir.path(), {-5, 40, 1200, 900, true, true});
  const FileRead file = readFile(windowStatePath(dir.path()));
  ASSERT_TRUE(file.ok());
  // The comparison is byte for byte: key order, two-space indent and the lack of a final newline
  // are all part of the form.
  EXPECT_EQ(file.bytes,
            "{\n  \"X\": -5,\n  \"Y\": 40,\n  \"W\": 1200,\n  \"H\": 900,\n  \"Maximized\": true,\n  \"Valid\": true\n}");
  struct stat st {};
  ASSERT_EQ(::stat(windowStatePath(dir.path()).c_str(), &st), 0);
  // The mask drops the file type bits that stat puts in the same field, leaving the permissions:
  // read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(loadWindowState(dir.path(), kScreen), (WindowState{-5, 40, 1200, 900, true, true}));
}

TEST(WindowStateFile, UnusableFilesReadAsNone) {
  // Apart from the broken texts, a case breaks a single rule, so a failure points at that rule.
  // The numbers sit one step past a limit: X -1101 plus width 1180 puts the right edge at 79,
  // under the needed 80, and X 1841 is one past 1920 - 80 = 1840.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"not json", "malformed"},
      {"[1,2]", "not an object"},
      {R"({"X":"10","Y":0,"W":1180,"H":830})", "mistyped"},
      {R"({"X":10.5,"Y":0,"W":1180,"H":830})", "fraction"},
      {R"({"X":10,"Y":0,"W":1180,"H":830} x)", "trailing data"},
      {R"({"X":10,"Y":0,"W":679,"H":830})", "one pixel too narrow"},
      {R"({"X":10,"Y":0,"W":1180,"H":619})", "one pixel too low"},
      {R"({"X":-1101,"Y":0,"W":1180,"H":830})", "right edge under 80 px into the screen"},
      {R"({"X":1841,"Y":0,"W":1180,"H":830})", "left edge past the screen's last 80 px"},
      {R"({"X":10,"Y":-41,"W":1180,"H":830})", "above the screen"},
      {R"({"X":10,"Y":0,"W":99999999999,"H":830})", "beyond any display"},
      {R"({"X":10,"Y":0,"W":1180,"H":830,"Extra":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
       "nested too deep"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The raw text goes straight to the file, because saveWindowState could not produce these
    // damaged forms.
    ASSERT_TRUE(writeFileAtomic(windowStatePath(dir.path()), c.text).ok());
    EXPECT_EQ(loadWindowState(dir.path(), kScreen), WindowState{}) << c.why;
  }
  TempDir missing;
  EXPECT_EQ(loadWindowState(missing.path(), kScreen), WindowState{});
}

TEST(WindowStateFile, KeysMatchWithoutCaseAndTheStoredValidFlagIsIgnored) {
  TempDir dir;
  // Here the numbers sit exactly on the limits: Y -40, width 680 and height 620 are still
  // accepted. The stored valid flag is false yet the result is valid, so the bounds decide and not
  // the file's own claim.
  ASSERT_TRUE(writeFileAtomic(windowStatePath(dir.path()),
                              R"({"x":100,"y":-40,"w":680,"h":620,"maximized":false,"valid":false,"other":1})")
                  .ok());
  EXPECT_EQ(loadWindowState(dir.path(), kScreen), (WindowState{100, -40, 680, 620, false, true}));
  // A monitor below the primary one is fine: Y has no upper bound.
  EXPECT_TRUE(acceptSavedWindowState({100, 1500, 1180, 830, false, false}, kScreen).valid);
  // Bounds are taken from the primary monitor's corner.
  EXPECT_TRUE(acceptSavedWindowState({2000, 0, 1180, 830, false, false}, {1920, 0, 1920, 1080}).valid);
  // This window ends at 100 + 1180 = 1280, left of a monitor that starts at 1920, so no part of it
  // would show there.
  EXPECT_FALSE(acceptSavedWindowState({100, 0, 1180, 830, false, false}, {1920, 0, 1920, 1080}).valid);
}

TEST(WindowPlacement, SavedOrCentred) {
  // With nothing saved, the default 1180 by 830 window is centred: (1920 - 1180) / 2 = 370 and
  // (1080 - 830) / 2 = 125.
  EXPECT_EQ(placeMainWindow({}, kScreen)->x, 370);
  EXPECT_EQ(placeMainWindow({}, kScreen)->y, 125);
  const Placement short_ = *placeMainWindow({}, {0, 0, 1024, 700});
  // Centring 830 on a height of 700 would give -65, and the top is held at 0 so that it stays on
  // the screen.
  EXPECT_EQ(short_.y, 0);
  EXPECT_EQ(short_.x, -78);  // not clamped on a narrow screen
  // A screen without a size gives no placement at all, so callers must test the optional before
  // they use it.
  EXPECT_FALSE(placeMainWindow({}, {0, 0, 0, 0}).has_value());
  const Placement saved = *placeMainWindow({10, 20, 1300, 900, true, true}, kScreen);
  EXPECT_EQ((std::array{saved.x, saved.y, saved.w, saved.h}), (std::array{10, 20, 1300, 900}));
  EXPECT_TRUE(saved.maximized);
  const Placement wizard = *centerWindowSize({100, 50, 1920, 1080}, 540, 420);
  EXPECT_EQ((std::array{wizard.x, wizard.y}), (std::array{100 + 690, 50 + 330}));
}

TEST(NormalDesktopStateTest, KeepsOnlyOrdinaryDesktopGeometry) {
  NormalDesktopState normal;
  normal.record({10, 10, 1000, 700, false, true});
  // In turn these are not valid, maximised, one pixel too narrow, one pixel too low, and at the
  // far-off position of a minimised window. None may replace the state recorded first.
  for (WindowState rejected : {WindowState{0, 0, 1000, 700, false, false}, WindowState{0, 0, 1000, 700, true, true},
                               WindowState{0, 0, 679, 700, false, true}, WindowState{0, 0, 1000, 619, false, true},
                               WindowState{-32000, -32000, 1000, 700, false, true}}) {
    normal.record(rejected);
  }
  EXPECT_EQ(normal.get(), (WindowState{10, 10, 1000, 700, false, true}));
}

TEST(WindowCapture, Rules) {
  // The two states differ in position and size, so the result of a case shows which source it was
  // taken from.
  const WindowState saved{50, 60, 1000, 700, false, true};
  const WindowState normal{70, 80, 900, 650, false, true};
  // The rectangle holds edges, not a size: 10 to 1210 is 1200 wide, and 20 to 500 is 480 high,
  // raised to 620. A maximised window keeps its live corner but borrows an earlier size, the
  // file's before the normal one. At 400 wide the window counts as narrowed, and the normal state
  // now comes before the file. With neither, the width becomes 1180 and the height at least 830.
  const struct {
    const char* name;
    int left, top, right, bottom;
    bool maximized;
    CaptureContext ctx;
    WindowState want;
  } cases[] = {
      {"ordinary window", 10, 20, 1210, 850, false, ctx(), {10, 20, 1200, 830, false, true}},
      {"raised to the minimum height", 10, 20, 1210, 500, false, ctx(), {10, 20, 1200, 620, false, true}},
      {"maximised keeps the saved size", 0, 0, 1920, 1080, true, ctx(saved, normal), {0, 0, 1000, 700, true, true}},
      {"maximised without a file: normal size", 0, 0, 1920, 1080, true, ctx({}, normal), {0, 0, 900, 650, true, true}},
      {"maximised with nothing known", 0, 0, 1920, 1080, true, ctx(), {0, 0, 1920, 1080, true, true}},
      {"narrowed: the normal state", 5, 5, 405, 905, false, ctx(saved, normal), normal},
      {"narrowed without normal state: the file", 5, 5, 405, 905, false, ctx(saved), saved},
      {"narrowed with nothing known", 5, 5, 405, 705, false, ctx(), {5, 5, 1180, 830, false, true}},
      {"narrowed and tall", 5, 5, 405, 1005, false, ctx(), {5, 5, 1180, 1000, false, true}},
      {"minimised far away", -32000, -32000, -31840, -31970, false, ctx(saved, normal), {}},
      {"mini strip wins", 1, 1, 300, 300, false, ctx(saved, normal, true, {9, 9, 800, 700, false, true}),
       {9, 9, 800, 700, false, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(captureFromRect(c.left, c.top, c.right, c.bottom, c.maximized, c.ctx), c.want) << c.name;
  }
  // A minimised window has no useful rectangle, so the file's state answers first and the normal
  // state second.
  EXPECT_EQ(captureMinimized(ctx(saved, normal)), saved);
  EXPECT_EQ(captureMinimized(ctx({}, normal)), normal);
  // A normal state 600 wide is under the 680 minimum and counts as nothing known.
  EXPECT_EQ(captureMinimized(ctx({}, {0, 0, 600, 700, false, true})), WindowState{});
  EXPECT_EQ(captureMinimized(ctx()), WindowState{});
}

}  // namespace
}  // namespace velkin
