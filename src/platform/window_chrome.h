// The native side of the page-drawn window frame, as pure rules the toolkit host applies:
//  - the drag the page starts: a maximised window is first restored under the cursor, keeping the
//    cursor's relative horizontal place (clamped to 15 %–85 % of the width) and 19 px below its top
//    edge; a drag released at the top edge of the screen (cursor Y ≤ 2, after a move) maximises;
//  - the frame colours, which follow the page's light or dark theme and turn warm while the room
//    stage's bedtime tint is on. The toolkit has no caption or border of its own here, so the
//    caption colour paints the web view's background and the rest of the set is logged.
#pragma once

#include <cstdint>
#include <mutex>

namespace velkin {

// Pixels the cursor sits below the top edge of a window restored by a drag.
inline constexpr int kDragRestoreCursorDrop = 19;

// The cursor's relative horizontal place in a window spanning [left, right).
double dragGrabRatio(int cursorX, int left, int right);

struct Point {
  int x = 0;
  int y = 0;
};

// Where a maximised window restored to restoredWidth goes so that the cursor keeps its place.
Point dragRestoreOrigin(int cursorX, int cursorY, int restoredWidth, double ratio);

// Whether a drag that ended with the cursor at cursorY maximises the window.
bool dragEndMaximizes(bool moved, int cursorY);

// Colours as 0xRRGGBB.
struct FrameColors {
  std::uint32_t caption = 0;
  std::uint32_t border = 0;
  std::uint32_t text = 0;
  bool darkMode = false;
};

FrameColors frameColors(bool light, bool bedtime);

// The background the web view paints before the page has drawn.
inline constexpr std::uint32_t kInitialViewBackground = 0x141417;

// The two theme flags of the process; they outlive every window, so the next window starts with
// what the last one was told (the bedtime tint in particular).
class ThemeFlags {
 public:
  // Sets one flag and returns the colours for both, under one hold of the lock.
  FrameColors setLight(bool light, bool* bedtime = nullptr);
  FrameColors setBedtime(bool bedtime, bool* light = nullptr);

 private:
  std::mutex mu_;
  bool light_ = false;
  bool bedtime_ = false;
};

}  // namespace velkin

namespace velkin {

// The frameless window's edge areas, which start a resize as a native frame's would.
inline constexpr int kResizeBorder = 6;
inline constexpr int kResizeCorner = 14;

enum class ResizeEdge { none, north, south, east, west, northWest, northEast, southWest, southEast };

// The edge area under the point (x, y) of a window width × height; corners win over edges.
ResizeEdge resizeEdgeAt(int x, int y, int width, int height);

}  // namespace velkin
