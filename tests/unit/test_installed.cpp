// Whether the backend counts as installed.
#include "conversation/profile/installed.h"
#include "common/config.h"
#include "common/files.h"
#include "platform/wsl_host.h"
#include "platform/wsl_share.h"
#include "support/fake_wsl_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The profile's config file is looked for first, and the shell is asked only when it exists. The
// runs column proves that no needless command is started.
TEST(Installed, ProfileFirstThenTheVenvProbe) {
  Config cfg;
  cfg.distro = "Ubuntu";
  cfg.root = "/home/o'neil/velkin-v051";
  cfg.profile = "/home/o'neil/.velkin-rc1";
  ProcessResult timedOut;
  timedOut.started = true;
  timedOut.timedOut = true;

  struct Case {
    bool profile;
    std::vector<ProcessResult> probes;
    bool want;
    std::size_t runs;
  };
  // A timeout or a nonzero exit is no answer and leads to one more try; a "no" is an answer and
  // ends the probe at once.
  const Case cases[] = {
      {false, {}, false, 0},                                          // no profile: WSL never asked
      {true, {finishedRun("yes\n")}, true, 1},
      {true, {finishedRun("no\n")}, false, 1},
      {true, {timedOut, finishedRun("yes")}, true, 2},
      {true, {finishedRun("", 1, "boom"), finishedRun("no")}, false, 2},
      {true, {timedOut, timedOut}, true, 2},                         // WSL failing: the profile decides
  };
  for (const auto& c : cases) {
    FakeWslHost wsl;
    if (c.profile) wsl.addFile("Ubuntu", "/home/o'neil/.velkin-rc1/tavik/config.json");
    std::size_t next = 0;
    // at() throws when the code asks more often than the row foresees, so an extra try can't pass
    // unnoticed.
    wsl.onRun = [&](const WslCommand&) { return c.probes.at(next++); };
    EXPECT_EQ(installed(wsl, cfg, InstalledProbe{1s, 0ms}), c.want);
    // Stops the test on a wrong count, since the lines below index the first run.
    ASSERT_EQ(wsl.runs().size(), c.runs);
    if (c.runs > 0) {
      EXPECT_EQ(wsl.runs()[0].distro, "Ubuntu");
      EXPECT_EQ(wsl.runs()[0].input,
                "test -x '/home/o'\\''neil/velkin-v051/vendor/ridiri/.venv/bin/python' && echo yes || echo no");
    }
  }
}

// Runs the probe for real, with a space and a quote in the root to try the quoting. The profile
// alone isn't enough here, because the shell answers "no".
TEST(Installed, OnThisMachine) {
  TempDir dir;
  LocalWslHost wsl;
  Config cfg;
  cfg.distro = thisDistroName();
  cfg.root = joinPath(dir.path(), "it's root");
  cfg.profile = joinPath(dir.path(), "profile");
  ASSERT_TRUE(makeDirs(cfg.profile + "/tavik").ok());
  ASSERT_TRUE(writeFileAtomic(cfg.profile + "/tavik/config.json", "{}").ok());
  EXPECT_FALSE(installed(wsl, cfg, InstalledProbe{5s, 0ms}));
  ASSERT_TRUE(makeDirs(cfg.root + "/vendor/ridiri/.venv/bin").ok());
  // test -x follows the link, so this machine needs an executable /usr/bin/python3.
  ASSERT_EQ(::symlink("/usr/bin/python3", (cfg.root + "/vendor/ridiri/.venv/bin/python").c_str()), 0);
  EXPECT_TRUE(installed(wsl, cfg, InstalledProbe{5s, 0ms}));
  cfg.distro = "NoSuchDistro";  // its share has no files
  EXPECT_FALSE(installed(wsl, cfg, InstalledProbe{5s, 0ms}));
}

}  // namespace
}  // namespace velkin
