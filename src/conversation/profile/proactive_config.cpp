/*
 * Loads, normalises and saves the reminder settings, and decides whether a minute falls in the
 * quiet window. The public load, save and update functions take the store's lock and then call
 * loadUnlocked and saveUnlocked, which take none themselves; that lets an update hold one lock
 * across both steps. Times pass through normalizeHHMM on the way in and on the way out, so callers
 * see "HH:MM" even after a file was edited by hand. The window test parses its times separately
 * and has its own fallbacks in minutes.
 */
#include "conversation/profile/proactive_config.h"

#include "common/decimal.h"
#include "common/files.h"
#include "common/log.h"
#include "common/record_decode.h"
#include "common/text.h"

namespace velkin {

namespace {

constexpr const char* kDefaultQuietStart = "23:30";
constexpr const char* kDefaultQuietEnd = "07:30";
// The same times as the two strings above, as minutes: 1410 and 450. Change them together, or an
// unreadable time would mean one thing when stored and another in the window test.
constexpr int kDefaultQuietStartMinutes = 23 * 60 + 30;
constexpr int kDefaultQuietEndMinutes = 7 * 60 + 30;

bool inRange(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// Splits "a:b" into its two parts; nullopt unless there is exactly one colon.
std::optional<std::pair<std::string_view, std::string_view>> splitTime(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

// Each member on its own, so one that does not decode leaves the others decoded.
ProactiveConfig decodeOverDefaults(std::string_view text) {
  ProactiveConfig cfg;
  // Reading never fails: what does not decode keeps its default, a file that is no object gives
  // the defaults.
  (void)decodeRecord(text, cfg, WrongType::skipsMember);
  return cfg;
}

// The caller must hold the store's lock.
ProactiveConfig loadUnlocked(const std::string& appDataDir) {
  FileRead file = readFile(proactiveConfigPath(appDataDir));
  // Only a current file that cannot be read leads to the legacy one. A current file that reads but
  // does not decode gives defaults instead.
  if (!file.ok()) file = readFile(legacyProactiveConfigPath(appDataDir));
  if (!file.ok()) return {};
  ProactiveConfig cfg = decodeOverDefaults(file.bytes);
  cfg.quietStart = normalizeHHMM(cfg.quietStart, kDefaultQuietStart);
  cfg.quietEnd = normalizeHHMM(cfg.quietEnd, kDefaultQuietEnd);
  return cfg;
}

// The caller must hold the store's lock. The normalised record is returned even when writing
// fails, with written false; if only the legacy write failed, the current file already holds the
// new settings.
ProactiveConfigUpdate saveUnlocked(const std::string& appDataDir, ProactiveConfig cfg) {
  (void)makeDirs(appDataDir, 0700);  // a folder that cannot be made fails the writes below
  cfg.quietStart = normalizeHHMM(cfg.quietStart, kDefaultQuietStart);
  cfg.quietEnd = normalizeHHMM(cfg.quietEnd, kDefaultQuietEnd);
  // Ids are stored oldest first, so the front is dropped: of 125 ids the first 5 go. Without the
  // size check, end() minus 120 could point before begin().
  if (cfg.dismissedIDs.size() > kMaxDismissedIDs) {
    cfg.dismissedIDs.erase(cfg.dismissedIDs.begin(),
                           cfg.dismissedIDs.end() - static_cast<std::ptrdiff_t>(kMaxDismissedIDs));
  }
  const std::string bytes = dumpJson(proactiveConfigJson(cfg), 2);
  // The legacy copy follows the current file only when that was written, so the two never
  // disagree after a failed save.
  for (const auto& path : {proactiveConfigPath(appDataDir), legacyProactiveConfigPath(appDataDir)}) {
    const Status st = writeFileAtomic(path, bytes, 0600);
    if (!st.ok()) {
      logf("proactive: 保存失败（{}）", st.error());
      return {std::move(cfg), false};
    }
  }
  return {std::move(cfg), true};
}

}  // namespace

// These keys serve both decoding and output. Renaming one makes the value in existing files
// unseen, and the member falls back to its default.
void bindFields(RecordFields& fields, ProactiveConfig& cfg) {
  fields.add("enabled", cfg.enabled)
      .add("quiet_start", cfg.quietStart)
      .add("quiet_end", cfg.quietEnd)
      .add("dismissed_ids", cfg.dismissedIDs);
}

OrderedJson proactiveConfigJson(const ProactiveConfig& cfg) { return recordJson(cfg); }

std::string proactiveConfigPath(const std::string& appDataDir) {
  return joinPath(appDataDir, ".velkin-v07-proactive.json");
}

std::string legacyProactiveConfigPath(const std::string& appDataDir) {
  return joinPath(appDataDir, "proactive.json");
}

// "7:5" gives "07:05" and " 9 " gives "09:00". "24:00" fails the range check, then fails as a bare
// hour because of its colon, and ends at the fallback.
std::string normalizeHHMM(std::string_view text, std::string_view fallback) {
  const std::string_view t = trimSpace(text);
  if (const auto parts = splitTime(t)) {
    const auto h = parseDecimalInt64(trimSpace(parts->first));
    const auto m = parseDecimalInt64(trimSpace(parts->second));
    if (h && m && inRange(*h, 0, 23) && inRange(*m, 0, 59)) return fmt::format("{:02}:{:02}", *h, *m);
  }
  const auto hour = parseDecimalInt64(t);
  if (hour && inRange(*hour, 0, 23)) return fmt::format("{:02}:00", *hour);
  return std::string(fallback);
}

int parseHHMMMinutes(std::string_view text, int fallbackMinutes) {
  const auto parts = splitTime(trimSpace(text));
  if (!parts) return fallbackMinutes;
  const auto h = parseDecimalInt64(parts->first);
  const auto m = parseDecimalInt64(parts->second);
  if (!h || !m || !inRange(*h, 0, 23) || !inRange(*m, 0, 59)) return fallbackMinutes;
  // "07:30" gives 7 * 60 + 30 = 450; the range checks keep the result within 0 to 1439.
  return static_cast<int>(*h * 60 + *m);
}

bool isTimeInQuietWindow(int minuteOfDay, std::string_view start, std::string_view end) {
  const int from = parseHHMMMinutes(start, kDefaultQuietStartMinutes);
  const int to = parseHHMMMinutes(end, kDefaultQuietEndMinutes);
  // Must come before the wrap case, which would otherwise hold for every minute when both ends are
  // equal.
  if (from == to) return false;
  if (from < to) return minuteOfDay >= from && minuteOfDay < to;
  // The window wraps over midnight. For 23:30 to 07:30 (1410 and 450), minute 1430 passes the
  // first test and 449 the second, while 450 is outside.
  return minuteOfDay >= from || minuteOfDay < to;
}

ProactiveConfig loadProactiveConfig(const std::string& appDataDir) {
  // The lock goes by the current file's path even when the legacy file ends up being read, so
  // loads and saves meet on the same lock.
  const auto lock = lockFile(proactiveConfigPath(appDataDir));
  return loadUnlocked(appDataDir);
}

bool saveProactiveConfig(const std::string& appDataDir, bool enabled, std::string_view quietStart,
                         std::string_view quietEnd, std::vector<std::string> dismissedIDs) {
  const auto lock = lockFile(proactiveConfigPath(appDataDir));
  return saveUnlocked(appDataDir, {enabled, std::string(quietStart), std::string(quietEnd), std::move(dismissedIDs)}).written;
}

ProactiveConfigUpdate updateProactiveConfig(const std::string& appDataDir,
                                            const std::function<void(ProactiveConfig&)>& change) {
  const auto lock = lockFile(proactiveConfigPath(appDataDir));
  ProactiveConfig cfg = loadUnlocked(appDataDir);
  // Runs with the lock held, on times already normalised; what it sets is normalised and cut to
  // size again by the save.
  change(cfg);
  return saveUnlocked(appDataDir, std::move(cfg));
}

}  // namespace velkin
