// Log tails for the settings page: line counts, the partial first line of a long log, and the
// three log names.
#include "conversation/diagnostics/log_view.h"
#include "common/files.h"
#include "support/fake_wsl_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Numbers start at 1 and each line ends in a line feed, so the last k of n lines start at "line
// n-k+1".
std::string numberedLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Counts outside the accepted range fall back to 200 and are not clamped: 401 gives 200 lines, not
// 400. With 500 lines, the last 200 start at 500 - 200 + 1 = 301, and the last 7 at 494.
TEST(LogTail, LineCounts) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "desktop.log");
  ASSERT_TRUE(writeFileAtomic(path, numberedLines(500) + "\n\n").ok());
  struct Case {
    int requested;
    int lines;
    std::string first;
  };
  const Case cases[] = {{0, 200, "line 301"}, {401, 200, "line 301"}, {-3, 200, "line 301"},
                        {400, 400, "line 101"}, {1, 1, "line 500"}, {7, 7, "line 494"}};
  for (const Case& c : cases) {
    const LogView view = readLogTail(path, "desktop", c.requested);
    EXPECT_EQ(view.lines, c.lines) << c.requested;
    // The second form is for a request of one line, where the first line is also the last and has
    // no line feed after it.
    EXPECT_TRUE(view.text.starts_with(c.first + "\n") || view.text == c.first) << c.requested;
    EXPECT_TRUE(view.text.ends_with("line 500")) << "trailing line feeds dropped";
    EXPECT_EQ(view.error, "");
  }
}

// Each line is 97 letters plus CR LF, 99 bytes. If the tail began in the middle of a line, its
// first 99 bytes would not match one whole line, and they would not match either if the carriage
// returns were stripped.
TEST(LogTail, LongLogLosesItsPartialFirstLineAndKeepsCarriageReturns) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "gateway.log");
  std::string text;
  while (text.size() < 300 * 1024) text += std::string(97, 'y') + "\r\n";
  ASSERT_TRUE(writeFileAtomic(path, text).ok());
  const LogView view = readLogTail(path, "gateway", 400);
  EXPECT_EQ(view.lines, 400);
  EXPECT_EQ(view.text.substr(0, 99), std::string(97, 'y') + "\r\n") << "whole lines only";
}

// An empty file counts as one line with no text and is no error. A missing file gives zero lines
// and a message, but still names the path that was tried.
TEST(LogTail, EmptyAndMissingFiles) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "empty.log");
  ASSERT_TRUE(writeFileAtomic(path, "").ok());
  const LogView empty = readLogTail(path, "desktop", 10);
  EXPECT_EQ(empty.lines, 1);
  EXPECT_EQ(empty.text, "");
  const LogView missing = readLogTail(joinPath(dir.path(), "none.log"), "desktop", 10);
  EXPECT_EQ(missing.error, "还没有这个日志");
  EXPECT_EQ(missing.lines, 0);
  EXPECT_EQ(missing.path, joinPath(dir.path(), "none.log"));
}

// An unknown name and an empty one both fall back to the desktop log, and the view then reports
// the name it used, not the one asked for.
TEST(ReadLog, NamesChooseTheFile) {
  TempDir dir;
  FakeWslHost wsl;
  Config cfg;
  ASSERT_TRUE(writeFileAtomic(joinPath(dir.path(), "desktop.log"), "d\n").ok());
  ASSERT_TRUE(writeFileAtomic(joinPath(dir.path(), "gateway.log"), "g\n").ok());
  // The day log lives on the fake host under dayRoot, not in the temporary folder with the other
  // two.
  wsl.addFile(cfg.distro, cfg.dayRoot + "/logs/velkin-day.log", "day line\n");

  EXPECT_EQ(ReadLog(wsl, cfg, dir.path(), "gateway", 5).text, "g");
  const LogView other = ReadLog(wsl, cfg, dir.path(), "whatever", 5);
  EXPECT_EQ(other.name, "desktop");
  EXPECT_EQ(other.text, "d");
  EXPECT_EQ(ReadLog(wsl, cfg, dir.path(), "", 5).name, "desktop");
  // The day log is reached through the share, which the fake only serves by its own path form.
  const LogView day = ReadLog(wsl, cfg, dir.path(), "day", 5);
  EXPECT_EQ(day.name, "day");
  EXPECT_EQ(day.path, wsl.sharePath(cfg.distro, cfg.dayRoot + "/logs/velkin-day.log"));

  // Without a root there is no path to build, so the view gives the same message as for a missing
  // file, with an empty path.
  cfg.dayRoot.clear();
  const LogView noRoot = ReadLog(wsl, cfg, dir.path(), "day", 5);
  EXPECT_EQ(noRoot.error, "还没有这个日志");
  EXPECT_EQ(noRoot.path, "");
}

}  // namespace
}  // namespace velkin
