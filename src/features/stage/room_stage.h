// The room stage's state in memory, one per process: the mini companion strip, the stage
// modes (the talk workbench and the co-reading book), the ink dial and the window roof's optics
// cache and store locks. The strip, the modes and the optics are never written to disk; a restart
// starts from the initial states. The ink dial keeps its mode in a file of the app-data folder and
// guards it with a lock of its own (ink_dial.h), never held with the two below. The application
// builds one and the desktop hands it to the stage routes (Desktop::roomStage()).
//
// Two locks, never held together:
//  - the mini-mode lock guards the strip flag and the geometry from before the strip. The
//    window's geometry capture takes it (getMiniModePreState), so nobody captures while holding
//    it; window moves are posted to the window's thread under it and never waited on.
//  - the stage mode lock guards the workbench and co-reading states. A route holds it from the
//    look-up until its reply is built (a POST until its reply is written).
//
// The window roof's locks, each taken alone and never across a call to the day service or the
// window: the optics lock guards the optics cache around one classification; the roof-store and
// pad-store locks serialise the load-change-save cycles of window_roof.json and window_pad.json.
#pragma once

#include "features/stage/ink_dial.h"
#include "features/stage/window_optics_state.h"
#include "platform/window_host.h"

#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkin {

using StageLock = std::unique_lock<std::mutex>;

// The strip and the geometry it replaced.
struct MiniModeState {
  bool active = false;
  WindowState preMini;  // all zero while the strip is not shown
};

// Side by side at the workbench: the desk book parked while it lasts.
struct WorkbenchState {
  bool workbenchMode = false;
  std::string activeBookTitle = "《海堤风物记》";
  int activeBookPage = 4;
  std::string parkedBookTitle;
  int parkedBookPage = 0;
  bool deferredHours = false;
  std::set<std::string> refusedFirmTopics;  // only grows
  std::string lastSummaryCN;
};

struct CoReadingNote {
  int targetPage = 0;
  std::string kind;
  std::string noteCN;
};

// The open book on the desk.
struct CoReadingState {
  std::string title;
  std::vector<std::string> pages;  // at most 1,000 code points each
  int currentPage = 1;             // 1-based
  std::vector<CoReadingNote> notes;  // in the order they were tucked
};

class RoomStage {
 public:
  RoomStage() = default;
  RoomStage(const RoomStage&) = delete;
  RoomStage& operator=(const RoomStage&) = delete;

  // ---- the mini-mode lock ----
  StageLock lockMini() { return StageLock(miniMu_); }
  MiniModeState& mini(const StageLock& held) { return guarded(held, miniMu_, mini_); }

  // ---- the stage mode lock ----
  StageLock lockModes() { return StageLock(modesMu_); }
  // Empty until the first request creates them.
  std::optional<WorkbenchState>& workbench(const StageLock& held) { return guarded(held, modesMu_, workbench_); }
  std::optional<CoReadingState>& coReading(const StageLock& held) { return guarded(held, modesMu_, coReading_); }

  // ---- the ink dial (its own lock) ----
  InkDial& inkDial() { return inkDial_; }

  // ---- the window roof ----
  StageLock lockOptics() { return StageLock(opticsMu_); }
  WindowOpticsCache& opticsCache(const StageLock& held) { return guarded(held, opticsMu_, optics_); }
  StageLock lockRoofStore() { return StageLock(roofStoreMu_); }
  StageLock lockPadStore() { return StageLock(padStoreMu_); }

 private:
  template <class T>
  static T& guarded(const StageLock& held, const std::mutex& mu, T& value) {
    if (held.mutex() != &mu || !held.owns_lock()) throw std::logic_error("room stage state read without its lock");
    return value;
  }

  std::mutex miniMu_;
  MiniModeState mini_;

  std::mutex modesMu_;
  std::optional<WorkbenchState> workbench_;
  std::optional<CoReadingState> coReading_;

  InkDial inkDial_;

  // The window roof.
  std::mutex opticsMu_;
  WindowOpticsCache optics_;
  std::mutex roofStoreMu_;
  std::mutex padStoreMu_;
};

}  // namespace velkin
