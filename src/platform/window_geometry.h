// The main window's saved geometry (window.json) and the rules that place, capture and remember
// it. Everything here is free of the window toolkit: the host hands in rectangles and flags and
// applies the placements it gets back.
//
// Sizes are logical pixels, which is what the toolkit measures in (the display scale is 1.0 here).
// Coordinates are those of the whole screen; the bounds are taken relative to the primary
// monitor's corner.
//
// window.json is one object with the keys "X", "Y", "W", "H", "Maximized", "Valid" in this order,
// two-space indentation and no trailing newline, written whole or not at all (0600) under the
// file's lock. When read, keys match without regard to case, unknown keys are ignored and the
// stored "Valid" plays no part: a file that decodes and passes the bounds is valid. Anything else
// (missing, unreadable, undecodable, mistyped, too deep, out of bounds) reads as "none", and the
// next save replaces it.
#pragma once

#include "common/record_decode.h"
#include "platform/window_host.h"

#include <mutex>
#include <optional>
#include <string>

namespace velkin {

// Window sizes before scaling.
inline constexpr int kDefaultWindowWidth = 1180;
inline constexpr int kDefaultWindowHeight = 830;
inline constexpr int kMinSavedWindowWidth = 680;
inline constexpr int kMinSavedWindowHeight = 620;

// The primary monitor as placement sees it.
struct ScreenArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A rectangle to place a window at, and whether to maximise it afterwards.
struct Placement {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool maximized = false;
};

std::string windowStatePath(const std::string& appDir);

// window.json's fields, in the file's order: X, Y, W, H, Maximized, Valid.
void bindFields(RecordFields& fields, WindowState& state);

// The file's exact text for a record.
std::string windowStateFileText(const WindowState& state);
// Decodes a file's text; nullopt when it is not one object of the right field types.
std::optional<WindowState> decodeWindowStateText(std::string_view text);
// The decoded record when it passes the bounds (then Valid), else the zero record.
WindowState acceptSavedWindowState(const WindowState& decoded, const ScreenArea& primary);

// Reads window.json under its lock; the zero record for anything unusable.
WindowState loadWindowState(const std::string& appDir, const ScreenArea& primary);
// Writes window.json whole (creating the app-data folder, 0700). Failures are logged only.
void saveWindowState(const std::string& appDir, const WindowState& state);

// Where a new main window goes: its saved geometry when valid, else centred at the default size;
// nullopt when the screen is unknown (smaller than 1 × 1).
std::optional<Placement> placeMainWindow(const WindowState& saved, const ScreenArea& primary);
// A window of the given size centred on the primary monitor (top never above it).
std::optional<Placement> centerWindowSize(const ScreenArea& primary, int w, int h);

// The last geometry in which the window was an ordinary desktop window (not maximised, at least
// the minimum saved size). Lives in memory only.
class NormalDesktopState {
 public:
  // Keeps the state only when it is valid, not maximised, at least the minimum saved size and
  // not off at the minimised window's far-away corner.
  void record(const WindowState& state);
  WindowState get() const;

 private:
  mutable std::mutex mu_;
  WindowState state_;
};

// What a capture falls back on.
struct CaptureContext {
  WindowState saved;       // loadWindowState now
  WindowState normal;      // the normal desktop state
  bool miniActive = false; // the room stage's mini companion strip is shown
  WindowState miniSaved;   // the geometry saved when the strip was entered
};

// The geometry to save for a minimised window.
WindowState captureMinimized(const CaptureContext& ctx);
// The geometry to save for a window at this rectangle.
WindowState captureFromRect(int left, int top, int right, int bottom, bool maximized, const CaptureContext& ctx);

}  // namespace velkin
