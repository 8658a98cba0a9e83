// The ink dial: what the companion's thinking may cost, one of three modes, kept in the app-data
// folder's ".velkin-v05-ink-dial.json" ({mode, updated_at}, two-space indentation, 0600 in a
// 0700 folder) and remembered in memory under the dial's own lock.
//
// Loading prefers a valid file over the remembered mode; a missing, unreadable or undecodable
// file, or one naming an unknown mode, answers the remembered mode (offline_zero at first). A
// save writes the file whole (a temporary file, then a rename) and only then remembers the mode,
// so a dial that was not saved is never reported as set. Modes are compared after trimming, case
// kept.
#pragma once

#include "common/clock.h"
#include "common/result.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr char kInkDialOfflineZero[] = "offline_zero";

std::string v05InkDialConfigPath(const std::string& appDataDir);

// The day service's budget mode of a dial mode (taken as it stands), or nothing for no mode.
std::optional<std::string> inkDialBudgetMode(std::string_view mode);

// The trimmed, known mode a file's bytes name, or nothing.
std::optional<std::string> inkDialFileMode(std::string_view bytes);

// {"mode", "updated_at"} as the file holds it.
std::string inkDialFileBytes(std::string_view mode, SystemTime now);

class InkDial {
 public:
  std::string loadV05InkDialMode(const std::string& appDataDir);
  // Refuses an unknown mode with "invalid ink dial mode: <trimmed mode>" before taking the lock;
  // otherwise the write's error, or success.
  [[nodiscard]] Status saveV05InkDialMode(const std::string& appDataDir, std::string_view mode, SystemTime now);

 private:
  std::mutex mu_;  // the ink-dial lock: the file and remembered_
  std::string remembered_ = kInkDialOfflineZero;
};

}  // namespace velkin
