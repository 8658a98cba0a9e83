// The supervisor's pure rules: the restart delay, and the patterns and commands that find and end
// stray gateway and engine processes (run for real on processes that only look like them).
#include "conversation/gateway/gateway_processes.h"
#include "conversation/gateway/gateway_supervisor.h"
#include "platform/bash_runner.h"
#include "platform/wsl_host.h"
#include "platform/wsl_share.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Tables pin down the pure helpers first, and the last test then hands the same command builders
// to a real shell. A Config's root and profile become escaped patterns, strayCheckCommand and
// cleanCommand put those into pgrep and pkill calls, runBash executes them, and parseStrayList
// splits the answer into entries. LookAlike supplies the processes to be found: two whose names
// must match and two near misses that must survive. Its destructor ends whatever the clean-up did
// not, so a failed assertion leaves no process behind.
TEST(RestartDelay, DoublesAfterFailuresAndResetsAfterARun) {
  const GatewayTimings t;
  const struct {
    milliseconds delay;
    long long secondsUp;
    // The limit is compared with the delay before doubling, so the result can pass it: 29s becomes
    // 58s, while 30s and 48s stay as they are. One second of uptime is already enough to go back
    // to 3s.
    milliseconds next;
  } cases[] = {
      {3s, 0, 6s},   {6s, 0, 12s},  {12s, 0, 24s}, {24s, 0, 48s}, {48s, 0, 48s},
      {48s, 1, 3s},  {6s, 120, 3s}, {29s, 0, 58s}, {30s, 0, 30s},
  };
  for (const auto& c : cases) EXPECT_EQ(nextRestartDelay(c.delay, c.secondsUp, t), c.next) << c.delay.count();

  GatewayTimings fast;
  fast.restartDelay = 100ms;
  fast.doublingLimit = 1s;
  milliseconds d = fast.restartDelay;
  std::vector<long long> seen;
  // Each result is fed back in, as repeated failures would do. 800ms is still under the 1s limit
  // and doubles to 1600ms, which then stays.
  for (int i = 0; i < 6; ++i) seen.push_back((d = nextRestartDelay(d, 0, fast)).count());
  EXPECT_EQ(seen, (std::vector<long long>{200, 400, 800, 1600, 1600, 1600}));
}

TEST(GatewayProcesses, PatternsAreLiteralAndNeedAbsolutePaths) {
  EXPECT_EQ(literalProcessPattern("/r/.venv/a+b(c)[d]{e}|f^g$h*i?j\\k"),
            "/r/\\.venv/a\\+b\\(c\\)\\[d\\]\\{e\\}\\|f\\^g\\$h\\*i\\?j\\\\k");
  EXPECT_EQ(gatewayCommandText("/r"), "/r/vendor/ridiri/.venv/bin/ridiri gateway run");

  const struct {
    const char* root;
    const char* profile;
    bool usable;
  } cases[] = {
      {"/root/velkin", "/root/.velkin-rc1", true}, {"", "/p", false},       {"/r", "", false},
      {"rel/root", "/p", false},                   {"/r", "rel", false},    {"C:\\velkin", "/p", false},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.root = c.root;
    cfg.profile = c.profile;
    EXPECT_EQ(processPatternsUsable(cfg), c.usable) << c.root << " " << c.profile;
  }
}

TEST(GatewayProcesses, CommandsSeeOnlyThisUsersProcessesAndQuoteThePaths) {
  Config cfg;
  cfg.root = "/home/o'neil/v";
  cfg.profile = "/home/o'neil/p";
  const std::string stray = strayCheckCommand(cfg);
  // The pattern sits in single quotes, so the shell leaves its backslashes alone, and an
  // apostrophe in the path has to close, escape and reopen the quoting. pgrep fails when nothing
  // matches, which turns the answer into NONE instead of empty text.
  EXPECT_EQ(stray,
            "pgrep -u \"$(id -u)\" -af '/home/o'\\''neil/v/vendor/ridiri/\\.venv/bin/ridiri gateway run' "
            "2>/dev/null || echo NONE");
  const std::string clean = cleanCommand(cfg);
  std::size_t calls = 0;
  for (std::size_t at = 0; (at = clean.find("pgrep ", at)) != std::string::npos; ++at) ++calls;
  for (std::size_t at = 0; (at = clean.find("pkill ", at)) != std::string::npos; ++at) ++calls;
  std::size_t users = 0;
  for (std::size_t at = 0; (at = clean.find("-u \"$(id -u)\"", at)) != std::string::npos; ++at) ++users;
  EXPECT_EQ(calls, 8u);
  // Equal totals mean no pgrep or pkill lacks the user limit, as long as no call carries it twice.
  EXPECT_EQ(users, calls) << clean;
  EXPECT_NE(clean.find("'/home/o'\\''neil/p/tavik'"), std::string::npos);
  EXPECT_TRUE(clean.ends_with("| wc -l"));
}

TEST(GatewayProcesses, StrayListIsOneEntryPerLine) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"", 0}, {"NONE", 0}, {" NONE\n", 0}, {"12 /r/ridiri gateway run", 1}, {"12 a\n13 b\n", 2},
  };
  for (const auto& [answer, count] : cases) EXPECT_EQ(parseStrayList(answer).size(), count) << answer;
}

// A process whose command line is `text` followed by " 30".
class LookAlike {
 public:
  // The text travels as $0, not as part of the script, so bash does not parse its brackets and
  // plus signs. exec keeps the process id, so the id stays valid for the renamed sleep.
  explicit LookAlike(const std::string& text) : pid_(spawnInOwnGroup({"bash", "-c", "exec -a \"$0\" sleep 30", text})) {}
  ~LookAlike() {
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool alive() {
    // An ended child stays a zombie until it is waited for, so this call both asks and collects.
    // The answer is stored because a second waitpid could not give it again.
    if (!reaped_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
  }

 private:
  pid_t pid_ = -1;
  // Once the child is collected, its id may go to another process, so the destructor must not
  // signal it any more.
  bool reaped_ = false;
};

TEST(GatewayProcesses, CleanUpEndsExactlyTheGatewayAndEngineOfThisBackend) {
  TempDir dir;
  Config cfg;
  cfg.distro = thisDistroName();
  // Read as an extended regular expression, ro+ot(1) matches root1, and the dot in pro.file
  // matches the X of proXfile.
  cfg.root = dir.path() + "/ro+ot(1)";
  cfg.profile = dir.path() + "/pro.file";
  LookAlike gateway(gatewayCommandText(cfg.root));
  LookAlike engine(cfg.profile + "/tavik/engine.py");
  // Would be ended if "+", "(" or "." in the paths were taken as pattern characters.
  LookAlike otherRoot(dir.path() + "/root1/vendor/ridiri/xvenv/bin/ridiri gateway run");
  LookAlike otherProfile(dir.path() + "/proXfile/tavik/engine.py");
  std::this_thread::sleep_for(300ms);  // until exec -a has given them their names

  LocalWslHost host;
  const BashResult stray = runBash(host, cfg.distro, strayCheckCommand(cfg), 8s);
  ASSERT_TRUE(stray.ok()) << stray.error;
  // The engine is running too, but the stray check looks only for the gateway's command line.
  ASSERT_EQ(parseStrayList(stray.out).size(), 1u) << stray.out;

  const BashResult cleaned = runBash(host, cfg.distro, cleanCommand(cfg), 25s);
  EXPECT_EQ(cleaned.out, "survivors=0");
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(gateway.alive());
  EXPECT_FALSE(engine.alive());
  EXPECT_TRUE(otherRoot.alive());
  EXPECT_TRUE(otherProfile.alive());
  EXPECT_EQ(runBash(host, cfg.distro, strayCheckCommand(cfg), 8s).out, "NONE");
}

}  // namespace
}  // namespace velkin
