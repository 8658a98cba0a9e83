/*
 * Checks how a program name and its arguments become a start route, a hidden flag and a command
 * verb, and how lengths scale with the screen's DPI. The mode rows go one by one through
 * parseLaunchMode, and the three results are compared separately. The scaling checks call their
 * functions directly. The two tests share no state.
 */
#include "app/modes.h"
#include "platform/dpi.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

struct ModeCase {
  const char* exe;
  std::vector<std::string> args;
  const char* route;
  bool hidden;
  CommandVerb verb;
};

// A route and a verb can be set together, as in the last row. A route wins over the hidden flag:
// --hidden with --setup gives hidden false.
TEST(LaunchMode, FromExecutableNameAndArguments) {
  const ModeCase cases[] = {
      {"velkin", {}, "", false, CommandVerb::none},
      {"velkin-setup", {}, "setup", false, CommandVerb::none},
      {"VelkinInstaller", {}, "setup", false, CommandVerb::none},
      {"velkin", {"--setup", "--install-ui"}, "install", false, CommandVerb::none},
      {"velkin", {"--SETUP"}, "setup", false, CommandVerb::none},
      {"velkin", {" --uninstall-ui "}, "uninstall", false, CommandVerb::none},
      {"velkin", {"--hidden"}, "", true, CommandVerb::none},
      {"velkin", {"-h"}, "", true, CommandVerb::none},
      {"velkin", {"--tray"}, "", true, CommandVerb::none},
      {"velkin", {" --hidden"}, "", false, CommandVerb::none},   // the hidden flag is compared untrimmed
      {"velkin", {"--HIDDEN"}, "", false, CommandVerb::none},
      {"velkin", {"--hidden", "--setup"}, "setup", false, CommandVerb::none},
      {"velkin", {"--uninstall", "--setup"}, "", false, CommandVerb::uninstall},
      {"velkin", {"/VerySilent"}, "", false, CommandVerb::silentSetup},
      {"velkin", {"--install-ui", "--silent-install"}, "install", false, CommandVerb::silentSetup},
  };
  for (const auto& c : cases) {
    const LaunchMode m = parseLaunchMode(c.exe, c.args);
    const std::string label = std::string(c.exe) + " " + (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(m.startRoute, c.route) << label;
    EXPECT_EQ(m.hidden, c.hidden) << label;
    EXPECT_EQ(m.verb, c.verb) << label;
  }
}

// 1 at scale 0.25 would round to 0 but is kept at 1. A DPI of 0 counts as scale 1, and 120 is
// 120/96 = 1.25, so 100 becomes 125.
TEST(Dpi, ScalesAndNeverReturnsZero) {
  EXPECT_EQ(pxAt(1180, 1.5), 1770);
  EXPECT_EQ(pxAt(1, 0.25), 1);
  EXPECT_EQ(pxAt(830, scaleForDPI(0)), 830);
  EXPECT_EQ(pxAt(100, scaleForDPI(120)), 125);
  EXPECT_EQ(px(320), 320);
}

}  // namespace
}  // namespace velkin
