// A log file's tail as the settings page shows it (readLogTail): the first two bytes choose the
// number of lines asked for (-32768 ... 32767), the rest is the file.
//
// Holds: the view names the file and reports as many lines as its text holds, at most the count
// logLineCount allows and fewer only when the file has fewer; the text is the file's last lines
// as they stand (trailing line feeds dropped, carriage returns kept), starting at a line's start.
#include "fuzz_target.h"

#include "common/files.h"
#include "conversation/diagnostics/log_view.h"
#include "support/temp_dir.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  if (size < 2) return 0;
  static TempDir dir;
  const int requested = static_cast<std::int16_t>(data[0] | (data[1] << 8));
  const std::string_view content = fuzz::asText(data + 2, size - 2);
  const std::string path = dir.path() + "/gateway.log";
  FUZZ_CHECK(writeFileAtomic(path, content).ok(), "cannot write {}", path);

  const LogView view = readLogTail(path, "gateway", requested);
  FUZZ_CHECK(view.error.empty() && view.name == "gateway" && view.path == path, "view of {}: {}", path, view.error);
  FUZZ_CHECK(view.lines == std::count(view.text.begin(), view.text.end(), '\n') + 1, "{} lines in {}", view.lines,
             fuzz::excerpt(view.text));
  std::string_view whole = content;
  while (whole.ends_with('\n')) whole.remove_suffix(1);
  const int available = static_cast<int>(std::count(whole.begin(), whole.end(), '\n')) + 1;
  FUZZ_CHECK(view.lines == std::min(available, logLineCount(requested)), "{} of {} lines for {}", view.lines,
             available, requested);
  FUZZ_CHECK(whole.ends_with(view.text), "the text {} is not the file's tail", fuzz::excerpt(view.text));
  const std::size_t start = whole.size() - view.text.size();
  FUZZ_CHECK(start == 0 || whole[start - 1] == '\n', "the text starts inside a line at {}", start);

  const LogView missing = readLogTail(dir.path() + "/none.log", "day", requested);
  FUZZ_CHECK(missing.error == "还没有这个日志" && missing.text.empty(), "missing log: {}", missing.error);
  return 0;
}
