/*
 * Turns window rectangles into a record to save, and a saved record back into a placement. On the
 * way out, a capture function picks the geometry and saveWindowState writes it; on the way in,
 * loadWindowState decodes and checks the file, and placeMainWindow uses the result or centres a
 * default window. The zero record, whose valid flag is false, stands for "no geometry" throughout.
 * NormalDesktopState supplies a fallback for captures and guards its copy with a mutex.
 */
#include "platform/window_geometry.h"

#include "common/files.h"
#include "common/json.h"
#include "common/log.h"
#include "common/record_decode.h"

#include <algorithm>

namespace velkin {

namespace {

// A minimised window sits at this far-away corner; it is never a geometry.
constexpr std::int64_t kFarAway = -10000;
// X11 coordinates and sizes are 16-bit: anything beyond cannot describe a window.
constexpr std::int64_t kMaxCoordinate = 32767;

bool withinCoordinates(const WindowState& s) {
  for (std::int64_t v : {s.x, s.y, s.w, s.h}) {
    if (v > kMaxCoordinate || v < -kMaxCoordinate) return false;
  }
  return true;
}

bool isNormalSized(const WindowState& s) {
  return s.valid && s.w >= kMinSavedWindowWidth;
}

// The casts to int lose nothing for a record that passed acceptSavedWindowState, which limits all
// four values to 16-bit range.
Placement placementOf(const WindowState& s, bool maximized) {
  return {static_cast<int>(s.x), static_cast<int>(s.y), static_cast<int>(s.w), static_cast<int>(s.h), maximized};
}

}  // namespace

std::string windowStatePath(const std::string& appDir) { return joinPath(appDir, "window.json"); }

void bindFields(RecordFields& fields, WindowState& s) {
  fields.add("X", s.x).add("Y", s.y).add("W", s.w).add("H", s.h).add("Maximized", s.maximized).add("Valid", s.valid);
}

std::string windowStateFileText(const WindowState& state) { return dumpJson(recordJson(state), 2); }

std::optional<WindowState> decodeWindowStateText(std::string_view text) {
  WindowState s;
  if (!decodeRecord(text, s).ok()) return std::nullopt;
  return s;
}

WindowState acceptSavedWindowState(const WindowState& d, const ScreenArea& primary) {
  // Checked first, so the subtractions below work on small numbers and cannot overflow.
  if (!withinCoordinates(d)) return {};
  const std::int64_t rx = d.x - primary.left;
  const std::int64_t ry = d.y - primary.top;
  if (d.w < kMinSavedWindowWidth || d.h < kMinSavedWindowHeight) return {};
  // At least 80 pixels of width must stay right of the monitor's left edge: with w = 1180, rx =
  // -1100 passes and -1101 fails. The top may lie up to 40 pixels above the monitor.
  if (rx < 80 - d.w || ry < -40 || d.x < kFarAway) return {};
  // The same 80 pixels at the right edge: on a 1920-wide monitor rx may reach 1840. An unknown
  // width skips this test.
  if (primary.width > 0 && rx > primary.width - 80) return {};
  WindowState ok = d;
  ok.valid = true;
  return ok;
}

WindowState loadWindowState(const std::string& appDir, const ScreenArea& primary) {
  const std::string path = windowStatePath(appDir);
  FileRead file;
  {
    // The lock covers only the read; decoding works on the bytes already in memory.
    auto lock = lockFile(path);
    file = readFile(path);
  }
  if (!file.ok()) return {};
  const auto decoded = decodeWindowStateText(file.bytes);
  if (!decoded) return {};
  return acceptSavedWindowState(*decoded, primary);
}

void saveWindowState(const std::string& appDir, const WindowState& state) {
  if (auto st = makeDirs(appDir); !st.ok()) {
    logf("window: 保存窗口位置失败：{}", st.error());
    return;
  }
  const std::string path = windowStatePath(appDir);
  auto lock = lockFile(path);
  if (auto st = writeFileAtomic(path, windowStateFileText(state), 0600); !st.ok()) {
    logf("window: 保存窗口位置失败：{}", st.error());
  }
}

std::optional<Placement> placeMainWindow(const WindowState& saved, const ScreenArea& primary) {
  if (saved.valid) return placementOf(saved, saved.maximized);
  return centerWindowSize(primary, kDefaultWindowWidth, kDefaultWindowHeight);
}

std::optional<Placement> centerWindowSize(const ScreenArea& primary, int w, int h) {
  if (primary.width < 1 || primary.height < 1) return std::nullopt;
  const int x = (primary.width - w) / 2;
  // On 1920 × 1080 a 1180 × 830 window gets x = 370, y = 125. At height 768 the offset would be
  // -31 and becomes 0, keeping the top edge on the monitor; x has no such limit.
  const int y = std::max(0, (primary.height - h) / 2);
  return Placement{primary.left + x, primary.top + y, w, h, false};
}

void NormalDesktopState::record(const WindowState& s) {
  // A refused state leaves the previously kept one in place.
  if (!s.valid || s.maximized) return;
  if (s.w < kMinSavedWindowWidth || s.h < kMinSavedWindowHeight) return;
  if (s.x < kFarAway || s.y < kFarAway) return;
  std::lock_guard lock(mu_);
  state_ = s;
}

WindowState NormalDesktopState::get() const {
  std::lock_guard lock(mu_);
  return state_;
}

WindowState captureMinimized(const CaptureContext& ctx) {
  if (ctx.miniActive && ctx.miniSaved.valid) return ctx.miniSaved;
  if (ctx.saved.valid) return ctx.saved;
  if (isNormalSized(ctx.normal)) return ctx.normal;
  return {};
}

WindowState captureFromRect(int left, int top, int right, int bottom, bool maximized, const CaptureContext& ctx) {
  if (ctx.miniActive && ctx.miniSaved.valid) return ctx.miniSaved;
  // Widening to 64 bits before subtracting keeps extreme rectangles from overflowing int.
  WindowState s{left, top, std::int64_t{right} - left, std::int64_t{bottom} - top, maximized, false};
  if (left < kFarAway || top < kFarAway) return {};
  if (maximized) {
    // Position comes from the maximised rectangle, but size from the saved or normal state, so the
    // ordinary size is not overwritten by the full-screen one. With neither, the rectangle's own
    // size stays.
    if (ctx.saved.valid) {
      s.w = ctx.saved.w;
      s.h = ctx.saved.h;
    } else if (isNormalSized(ctx.normal)) {
      s.w = ctx.normal.w;
      s.h = ctx.normal.h;
    }
  } else if (s.w < kMinSavedWindowWidth) {
    if (isNormalSized(ctx.normal)) return ctx.normal;
    if (isNormalSized(ctx.saved)) return ctx.saved;
    // A 400 × 900 window with no usable fallback is recorded as 1180 × 900 at its current
    // position.
    return {s.x, s.y, kDefaultWindowWidth, std::max<std::int64_t>(s.h, kDefaultWindowHeight), false, true};
  }
  s.w = std::max<std::int64_t>(s.w, kMinSavedWindowWidth);
  // A 700 × 500 window is stored as 700 × 620, since acceptSavedWindowState would refuse the
  // smaller height at the next load.
  s.h = std::max<std::int64_t>(s.h, kMinSavedWindowHeight);
  s.valid = true;
  return s;
}

}  // namespace velkin
