/*
 * Reads the end of a log file and cuts it down to the requested number of lines. ReadLog picks the
 * file by name, readLogTail does the reading and cutting, and failures go into the view's error
 * field, so callers check that before using the text.
 */
#include "conversation/diagnostics/log_view.h"

#include "common/error_text.h"
#include "common/file_tail.h"
#include "common/files.h"
#include "common/record_decode.h"
#include "platform/wsl_host.h"

#include <algorithm>
#include <vector>

namespace velkin {

namespace {

constexpr const char* kNoSuchLog = "还没有这个日志";

}  // namespace

void bindFields(RecordFields& fields, LogView& view) {
  fields.add("name", view.name)
      .add("path", view.path)
      .add("lines", view.lines)
      .add("text", view.text)
      .add("error", view.error);
}

int logLineCount(int requested) {
  return requested >= 1 && requested <= kMaxLogLines ? requested : kDefaultLogLines;
}

LogView readLogTail(const std::string& path, std::string_view name, int lines) {
  LogView view{.name = std::string(name), .path = path};
  const FileTail tail = readFileTail(path, kLogTailBytes);
  if (tail.state == FileTail::State::cannotOpen) {
    view.error = kNoSuchLog;
    return view;
  }
  if (!tail.ok()) {
    view.error = shortErr(tail.error);
    return view;
  }
  // The lines below are views into tail.bytes, so tail has to live until they are copied into
  // view.text.
  std::string_view text = tail.bytes;
  // A cut tail may begin in the middle of a line, so everything up to the first line feed goes;
  // with no line feed at all nothing is left.
  if (tail.cut) {
    const std::size_t nl = text.find('\n');
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);

  std::vector<std::string_view> all;
  for (std::size_t at = 0;;) {
    const std::size_t nl = text.find('\n', at);
    all.push_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  const std::size_t keep = std::min(all.size(), static_cast<std::size_t>(logLineCount(lines)));
  // With 5 lines and 3 wanted, i runs from 2 to 4; the separator goes before each line but the
  // first, so the text gets no trailing line feed.
  for (std::size_t i = all.size() - keep; i < all.size(); ++i) {
    if (i > all.size() - keep) view.text += '\n';
    view.text.append(all[i]);
  }
  view.lines = static_cast<int>(keep);
  return view;
}

LogView ReadLog(const WslHost& host, const Config& cfg, const std::string& appDir, std::string_view name,
                int lines) {
  if (name == "day") {
    if (cfg.dayRoot.empty()) return LogView{.name = "day", .error = kNoSuchLog};
    return readLogTail(host.sharePath(cfg.distro, cfg.dayRoot + "/logs/velkin-day.log"), "day", lines);
  }
  if (name == "gateway") return readLogTail(joinPath(appDir, "gateway.log"), "gateway", lines);
  return readLogTail(joinPath(appDir, "desktop.log"), "desktop", lines);
}

}  // namespace velkin
