// Bash scripts inside a distribution, on this machine.
#include "common/text.h"
#include "platform/bash_runner.h"
#include "platform/wsl_host.h"
#include "platform/wsl_share.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

TEST(RunBash, OutputBesideErrors) {
  LocalWslHost wsl;
  struct Case {
    std::string distro;
    const char* script;
    const char* out;
    const char* error;
  };
  const Case cases[] = {
      {"", "echo '  hello  '", "hello", ""},
      {thisDistroName(), "printf 'ab\\0\\0'", "ab", ""},  // local output is UTF-8, never UTF-16
      {toLowerASCII(thisDistroName()), "echo partial; echo ' went wrong ' >&2; exit 1", "partial", "went wrong"},
      {"", "echo partial; exit 2", "partial", "exit status 2"},
      {"NoSuchDistro", "echo never", "", "There is no distribution with the supplied name."},
  };
  for (const auto& c : cases) {
    const BashResult r = runBash(wsl, c.distro, c.script, 5s);
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.error, c.error) << c.script;
  }
}

// The home of this machine's distribution is known without starting bash, and is what bash
// there prints; another name has none (a run there fails, as wsl.exe does for it).
TEST(RunBash, TheLocalHomeIsWhatBashPrintsThere) {
  LocalWslHost wsl;
  const BashResult printed = runBash(wsl, "", "printf %s \"$HOME\"", 5s);
  EXPECT_EQ(wsl.homeWithoutRun(thisDistroName()), std::optional<std::string>(printed.out));
  EXPECT_EQ(wsl.homeWithoutRun(""), std::optional<std::string>(printed.out));
  EXPECT_EQ(wsl.homeWithoutRun("NoSuchDistro"), std::nullopt);
}

TEST(RunBash, DeadlineGivesNoOutput) {
  LocalWslHost wsl;
  const BashResult r = runBash(wsl, "", "echo early; sleep 30", 300ms);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.error, "TIMEOUT");
}

}  // namespace
}  // namespace velkin
