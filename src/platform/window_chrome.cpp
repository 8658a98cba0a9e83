/*
 * Computes where a dragged window is restored, which colours its frame gets and which resize edge
 * the cursor is over. For a drag, dragGrabRatio is taken from the maximised rectangle and its
 * result goes into dragRestoreOrigin. The theme setters share two flags under one mutex and pass
 * both to frameColors; the other functions keep no state.
 */
#include "platform/window_chrome.h"

#include <algorithm>

namespace velkin {

double dragGrabRatio(int cursorX, int left, int right) {
  const int width = right - left;
  // An empty or inverted span would divide by zero or flip the sign, so the middle is used.
  if (width <= 0) return 0.5;
  const double ratio = static_cast<double>(cursorX - left) / static_cast<double>(width);
  return std::clamp(ratio, 0.15, 0.85);
}

Point dragRestoreOrigin(int cursorX, int cursorY, int restoredWidth, double ratio) {
  return {cursorX - static_cast<int>(static_cast<double>(restoredWidth) * ratio), cursorY - kDragRestoreCursorDrop};
}

// Requiring a move keeps a plain click at the top edge from maximising.
bool dragEndMaximizes(bool moved, int cursorY) { return moved && cursorY <= 2; }

// Bedtime changes only caption and border; text colour and darkMode follow the light flag alone.
FrameColors frameColors(bool light, bool bedtime) {
  if (light) {
    return bedtime ? FrameColors{0xEDE5DC, 0x8C6B4F, 0x1C1C21, false} : FrameColors{0xF5F5F7, 0xDFDFE5, 0x1C1C21, false};
  }
  return bedtime ? FrameColors{0x211A15, 0x5C432C, 0xEDEDF1, true} : FrameColors{0x1A1A1E, 0x2F2F35, 0xEDEDF1, true};
}

FrameColors ThemeFlags::setLight(bool light, bool* bedtime) {
  std::lock_guard lock(mu_);
  light_ = light;
  // Read under the same lock, so the reported flag matches the returned colours.
  if (bedtime) *bedtime = bedtime_;
  return frameColors(light_, bedtime_);
}

FrameColors ThemeFlags::setBedtime(bool bedtime, bool* light) {
  std::lock_guard lock(mu_);
  bedtime_ = bedtime;
  if (light) *light = light_;
  return frameColors(light_, bedtime_);
}

}  // namespace velkin

namespace velkin {

ResizeEdge resizeEdgeAt(int x, int y, int width, int height) {
  if (x < 0 || y < 0 || x >= width || y >= height) return ResizeEdge::none;
  const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
  const bool nearLeft = x < kResizeCorner, nearRight = x >= width - kResizeCorner;
  const bool nearTop = y < kResizeCorner, nearBottom = y >= height - kResizeCorner;
  // At (10, 3) top and nearLeft give northWest; at (10, 10) neither border is touched, so the
  // result is none.
  if ((top && nearLeft) || (left && nearTop)) return ResizeEdge::northWest;
  if ((top && nearRight) || (right && nearTop)) return ResizeEdge::northEast;
  if ((bottom && nearLeft) || (left && nearBottom)) return ResizeEdge::southWest;
  if ((bottom && nearRight) || (right && nearBottom)) return ResizeEdge::southEast;
  if (top) return ResizeEdge::north;
  if (bottom) return ResizeEdge::south;
  if (left) return ResizeEdge::west;
  if (right) return ResizeEdge::east;
  return ResizeEdge::none;
}

}  // namespace velkin
