// The tails of the three logs the settings page shows: desktop.log and gateway.log in the
// app-data folder, and the day service's <day_root>/logs/velkin-day.log through the share.
#pragma once

#include "common/config.h"
#include "common/json.h"

#include <string>
#include <string_view>

namespace velkin {

class RecordFields;
class WslHost;

inline constexpr int kDefaultLogLines = 200;
inline constexpr int kMaxLogLines = 400;
inline constexpr std::size_t kLogTailBytes = 262144;  // 256 KiB

struct LogView {
  std::string name{};   // "desktop", "gateway" or "day"
  std::string path{};   // the file that was read
  int lines = 0;      // how many lines text holds
  std::string text{};   // the lines joined by line feeds
  std::string error{};  // empty on success
};

// {"name", "path", "lines", "text", "error"} (record_decode.h).
void bindFields(RecordFields& fields, LogView& view);

// The number of lines to show for a requested count: 1 ... 400 as given, anything else 200.
int logLineCount(int requested);

// The last `lines` lines (logLineCount) of the file's last 256 KiB; a longer file loses the
// partial first line of that tail. Trailing line feeds are dropped; carriage returns stay.
// A file that cannot be opened gives the error "还没有这个日志".
LogView readLogTail(const std::string& path, std::string_view name, int lines);

// name "day": the day service's log (without a day root: only the error "还没有这个日志");
// "gateway": gateway.log; anything else: desktop.log, reported as "desktop".
LogView ReadLog(const WslHost& host, const Config& cfg, const std::string& appDir, std::string_view name,
                int lines);

}  // namespace velkin
