// Moving the companion between towns. Each town keeps its own day root: switching files the
// current day root under its town's slug in the archive beside it, brings back the chosen town's
// archived day root (or initialises a new one from its package), records the active town, and
// starts the day service again; a world editor that was running follows the switch.
//
// Order of locks: the town lock (TownSwitching: one switch or generation at a time; a generation
// that switches keeps it through the switch), then one hold of the day runtime for the stop, the
// switch program, its recovery and the start, so no other start sequence initialises or starts
// the day service in the middle of a move. The hold takes no other shared lock: the switch and
// recovery programs run one-shot, and the caches are cleared after it.
//
// Nothing is lost when the switch fails, times out or the desktop ends in the middle: the switch
// program journals each move before making it (town_move.h), the failure path runs the recovery
// before restarting the day service on the old town, and the next start sequence recovers a
// journal left behind.
#pragma once

#include "common/json.h"
#include "common/result.h"

#include <mutex>
#include <string_view>

namespace velkin {

class Desktop;

// The town lock, one per application.
class TownSwitching {
 public:
  std::unique_lock<std::mutex> lockTowns() { return std::unique_lock(mu_); }

 private:
  std::mutex mu_;
};

// Switches to the town of that slug (trimmed, lower-cased). The reply object on success, else the
// error whose text the calling route shows as its reason. `towns` must hold the town lock.
Result<Json> switchWorldPackage(Desktop& desk, std::string_view slug, const std::unique_lock<std::mutex>& towns);

}  // namespace velkin
