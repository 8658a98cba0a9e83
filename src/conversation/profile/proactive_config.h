// The proactive reminder settings: whether the companion may reach out on its own, the daily
// quiet window, and the reminders the user dismissed. Kept in the app-data folder in two files
// with the same content, ".velkin-v07-proactive.json" (current) and "proactive.json" (legacy).
//
// The store's lock is the lock of the current file's path (lockFile); it is held for one load,
// one save, or one whole update. Callers that change settings use updateProactiveConfig, so that
// two concurrent changes cannot lose one another.
#pragma once

#include "common/json.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class RecordFields;

struct ProactiveConfig {
  bool enabled = true;
  std::string quietStart = "23:30";  // first minute of the quiet window, "HH:MM"
  std::string quietEnd = "07:30";    // first minute after it
  std::vector<std::string> dismissedIDs;  // oldest first, at most kMaxDismissedIDs kept
};

inline constexpr std::size_t kMaxDismissedIDs = 120;

// {"enabled", "quiet_start", "quiet_end", "dismissed_ids"} in this order (record_decode.h).
void bindFields(RecordFields& fields, ProactiveConfig& cfg);
OrderedJson proactiveConfigJson(const ProactiveConfig& cfg);

std::string proactiveConfigPath(const std::string& appDataDir);
std::string legacyProactiveConfigPath(const std::string& appDataDir);

// "HH:MM" from "H:M" (blanks around the text and the parts allowed, signs allowed) or a bare
// hour "H"; the fallback, unchanged, for anything else or out of range.
std::string normalizeHHMM(std::string_view text, std::string_view fallback);
// Minutes since midnight of "H:M" (the text trimmed, the parts not); the fallback otherwise,
// a bare hour included.
int parseHHMMMinutes(std::string_view text, int fallbackMinutes);
// Whether the minute of the day lies in the window [start, end), which may wrap over midnight;
// an empty window (start equal to end) holds no minute. Unreadable times count as 23:30 / 07:30.
bool isTimeInQuietWindow(int minuteOfDay, std::string_view start, std::string_view end);

// The current file, else the legacy file, decoded over the defaults (members that do not decode
// keep their defaults); the defaults when neither can be read. Never fails.
ProactiveConfig loadProactiveConfig(const std::string& appDataDir);
// Normalises the times, keeps the last kMaxDismissedIDs ids, and writes both files whole
// (0600). Failures are logged too; false when either file could not be written.
bool saveProactiveConfig(const std::string& appDataDir, bool enabled, std::string_view quietStart,
                         std::string_view quietEnd, std::vector<std::string> dismissedIDs);
// What an update left: the record as saved (times normalised, ids cut to kMaxDismissedIDs),
// and whether both files were written.
struct ProactiveConfigUpdate {
  ProactiveConfig config;
  bool written = false;
};
// Load, change and save under one hold of the store's lock.
ProactiveConfigUpdate updateProactiveConfig(const std::string& appDataDir,
                                            const std::function<void(ProactiveConfig&)>& change);

}  // namespace velkin
