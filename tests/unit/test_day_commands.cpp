// The commands the day-service runtime and living control run inside the distribution, and the
// world editor's process pattern.
#include "living/runtime/day_commands.h"
#include "living/world/world_editor_pattern.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace velkin {
namespace {

// Builds the shell commands from settings whose paths hold an apostrophe and a space, and compares
// them as whole strings, so a value that is not quoted as one word shows up at once. The stop
// command also embeds the world editor's process pattern, which the last test tries on sample
// command lines. These settings are the common start, and a test that needs other values changes
// its own copy.
Config settings() {
  Config cfg;
  cfg.root = "/home/o'neil/velkin v051";
  cfg.profile = "/home/o'neil/.velkin-rc1";
  cfg.dayRoot = "/home/o'neil/.velkin day";
  cfg.dayPort = 3831;
  cfg.editorPort = 8766;
  return cfg;
}

// An apostrophe cannot stand inside single quotes, so the quoting closes them, adds an escaped
// apostrophe and opens them again.
constexpr const char* kRoot = R"('/home/o'\''neil/velkin v051')";
constexpr const char* kPython = R"('/home/o'\''neil/velkin v051/vendor/ridiri/.venv/bin/python')";
constexpr const char* kDayRoot = R"('/home/o'\''neil/.velkin day')";
// Both spellings are set because some programs read the upper-case name and others the lower-case
// one. The final space separates this prefix from the command.
constexpr const char* kNoProxy = "NO_PROXY=127.0.0.1,localhost,::1 no_proxy=127.0.0.1,localhost,::1 ";

std::string script(const std::string& name) {
  return std::string(R"('/home/o'\''neil/velkin v051/scripts/)") + name + "'";
}

TEST(DayCommands, EveryValueIsOneQuotedWord) {
  const Config cfg = settings();
  const std::string day = std::string("PYTHONPATH=") + kRoot + " " + kPython + " " + script("velkin_day.py");
  // In the window case the four apostrophes of the code each become '\''. In the stop case a
  // semicolon lets pkill run even if the first part fails, and "|| true" hides its status, which
  // is 1 when no process matched.
  const struct {
    const char* name;
    std::string command;
    std::string expected;
  } cases[] = {
      {"init", dayInitCommand(cfg),
       day + " init --root " + kDayRoot + " --world-package wuting --lived-needs --json"},
      {"start", dayStartCommand(cfg),
       kNoProxy + day + " start --root " + kDayRoot +
           " --port 3831 --room-living --world-actions --ambient-events --json"},
      {"toolset fix", toolsetFixCommand(cfg),
       std::string("PYTHONPATH=") + kRoot + " " + kPython + " " + script("fix_platform_world_move.py") +
           " --root " + kRoot + R"( --profile '/home/o'\''neil/.velkin-rc1' --apply --json)"},
      {"stop", dayStopCommand(cfg),
       day + " stop --root " + kDayRoot +
           R"SH( >/dev/null 2>&1 || true; pkill -u "$(id -u)" -TERM -f 'components/world-editor/server\.py --port 8766( |$)' 2>/dev/null || true)SH"},
      {"living stop", livingStopCommand(cfg),
       std::string("PYTHONPATH=") + kRoot + " " + kPython + " " + script("usable_day.py") + " stop --root " +
           kDayRoot + " 2>/dev/null || true"},
      {"window", livingWindowCommand(cfg, "print('it''s')"),
       kNoProxy + std::string("PYTHONPATH=") + kRoot + " " + kPython + R"( -c 'print('\''it'\'''\''s'\'')')"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.command, c.expected) << c.name;
}

TEST(DayCommands, StopWithoutEditorPortOrLocalDayRoot) {
  Config cfg = settings();
  cfg.editorPort = 0;
  // The raw string needs its own delimiter because the command contains a parenthesis followed by
  // a double quote, which would end a plain one.
  EXPECT_TRUE(dayStopCommand(cfg).ends_with(
      R"SH(; pkill -u "$(id -u)" -TERM -f 'components/world-editor/server\.py' 2>/dev/null || true)SH"))
      << dayStopCommand(cfg);

  cfg.dayRoot = R"(C:\velkin\day)";  // names no folder of the distribution: only the editors end
  // The editor port is still 0 from above, so the pattern names no port here either.
  EXPECT_EQ(dayStopCommand(cfg), R"SH(pkill -u "$(id -u)" -TERM -f 'components/world-editor/server\.py' 2>/dev/null || true)SH");
}

TEST(WorldEditorPattern, MatchesTheEditorOfItsPortOnly) {
  const std::string editor = "/root/v/vendor/ridiri/.venv/bin/python /root/v/components/world-editor/server.py";
  // The port must be followed by a space or the end: 8766 does not match 87661, nor 87 match 8766.
  // The serverXpy case shows that the dot is literal. With port 0 or -1 the path alone decides, so
  // even the vim line matches.
  const struct {
    int port;
    std::string commandLine;
    bool matches;
  } cases[] = {
      {8766, editor + " --port 8766 --data-dir /root/.velkin-world-editor/wuting", true},
      {8766, editor + " --port 8766", true},
      {8766, editor + " --port 87661 --data-dir /x", false},
      {8766, editor + " --port 876", false},
      {87, editor + " --port 8766", false},
      {87, editor + " --port 87 --data-dir /x", true},
      {8766, "/usr/bin/python3 components/world-editor/serverXpy --port 8766", false},
      {8766, "vim components/world-editor/server.py", false},
      {0, editor + " --port 9999", true},
      {0, "vim components/world-editor/server.py", true},
      {-1, "python components/world-editor/server.py --port 1", true},
      {0, "python components/world-editor/main.py --port 8766", false},
  };
  for (const auto& c : cases) {
    // A partial match mirrors pkill -f, which looks for the pattern anywhere in the full command
    // line.
    EXPECT_EQ(RE2::PartialMatch(c.commandLine, worldEditorPattern(c.port)), c.matches)
        << worldEditorPattern(c.port) << " on " << c.commandLine;
  }
}

}  // namespace
}  // namespace velkin
