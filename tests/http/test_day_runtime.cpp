// The day-service runtime on a backend laid out by sim/layout: the start decision and its log
// lines, the wiring after a start, the stop with the world editors, and how a stop and a start
// that overlap keep apart. Every test stops the day services it starts.
#include "living/runtime/day_commands.h"
#include "living/kit/phone_client.h"
#include "living/runtime/day_runtime.h"
#include "living/runtime/identity_seeding.h"

#include "common/files.h"
#include "common/port_probe.h"
#include "platform/wsl_host.h"
#include "support/fake_wsl_host.h"
#include "support/fixed_subject.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Checks when the day service is started, left alone, restarted or stopped, against real processes
// in a temporary backend and, for single questions, against a fake host or a simulated service. A
// start runs init where needed, then start, then waits for the port and wires the engine's
// configuration; a stop, or an overlapping request, must fit around that sequence through the
// runtime's hold. The tests judge a run by its backend commands, its log lines, the port and the
// files left behind. Reading the commands or the log also consumes them, so each check covers what
// happened since the one before, and the order of the checks matters.
DayTimings quickTimings() {
  DayTimings t;
  t.initLimit = 20s;
  t.startLimit = 20s;
  // Eight rounds with a pause of 100 ms keep the row whose port never opens to about a second; the
  // stop gets 40 such rounds, about four seconds.
  t.portWaitRounds = 8;
  t.portWaitPause = 100ms;
  t.stopWaitRounds = 40;
  t.stopWaitPause = 100ms;
  return t;
}

// Log lines, gathered from any thread.
class LogLines {
 public:
  // The returned function holds a plain pointer to this object, so the LogLines must outlive any
  // start or stop that was given it.
  RuntimeLog fn() {
    return [this](const std::string& line) {
      std::lock_guard lock(mu_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mu_);
    // Handing over the lines and emptying the list under one lock means that no line added by
    // another thread is lost or seen twice.
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class DayRuntimeTest : public ::testing::Test {
 protected:
  // The timings are a parameter because the runtime takes them when it is constructed; the overlap
  // tests pass their own through it.
  explicit DayRuntimeTest(DayTimings timings = quickTimings())
      : layout(layOutBackend(dir.path())), runtime(host, subject, timings) {
    cfg.distro = host.distroName();
    cfg.root = layout["root"];
    cfg.profile = layout["profile"];
    cfg.dayRoot = layout["day_root"];
    cfg.dayPort = layout["day_port"];
    cfg.editorPort = layout["editor_port"];
  }
  // The body runs before any member is destroyed, so the directory, the host and cfg are still
  // there for the stop. It stops only the service of cfg; a test that starts another one has to
  // end it itself.
  ~DayRuntimeTest() override { runtime.stopV05Runtime(nullptr, cfg); }

  // The backend commands run in the day root since the last call, by name.
  std::vector<std::string> commands() {
    std::vector<std::string> names;
    const std::string text = readFile(joinPath(cfg.dayRoot, "sim/calls.jsonl")).bytes;
    // Starts at the offset where the previous call ended, so a second call with nothing new
    // returns an empty list.
    std::size_t start = seen;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      // Without a final newline end is npos, and substr cuts the oversized length down to the rest
      // of the text.
      const Json call = Json::parse(text.substr(start, end - start));
      // The journal also holds calls that are no backend command; those have no such key and are
      // passed over.
      if (call.contains("command")) names.push_back(call["command"]);
      // For a first line of 30 characters the newline is at 30 and the next line starts at 31.
      // With no newline left, start moves to the end of the text and the loop finishes.
      start = end == std::string::npos ? text.size() : end + 1;
    }
    seen = text.size();
    return names;
  }
  // Waits until the backend command of that name has begun (its call is recorded).
  void awaitCommand(const std::string& name) {
    // The names read here are gone from the journal's unread part. After waiting for "start", a
    // test's next commands() no longer shows init and start, only what ran later.
    std::vector<std::string> ran;
    while (std::find(ran.begin(), ran.end(), name) == ran.end()) {
      for (const std::string& n : commands()) ran.push_back(n);
      std::this_thread::sleep_for(20ms);
    }
  }
  // Lets a command scripted as held go on.
  void releaseCommand(const std::string& name) const { put(joinPath(cfg.dayRoot, "sim/release-" + name), ""); }
  void script(const Json& scenario) const {
    const std::string folder = joinPath(cfg.dayRoot, "sim");
    // A test may set a scenario before any backend command has run, so the folder is made first.
    ASSERT_TRUE(makeDirs(folder).ok());
    SimState(folder).setScenario(scenario);
  }
  std::string file(const std::string& path) const { return readFile(path).bytes; }
  void put(const std::string& path, const std::string& text) const { ASSERT_TRUE(writeFileAtomic(path, text).ok()); }
  std::string instanceFile() const { return joinPath(cfg.dayRoot, "instance.json"); }
  std::string runStateFile() const { return joinPath(cfg.dayRoot, "run/velkin-day.json"); }
  std::string engineConfig() const { return joinPath(cfg.profile, "tavik/config.json"); }
  bool dayPortOpen() const { return portOpenTimeout(cfg.dayPort, 240ms); }
  std::string started() const { return "v05 day started on 127.0.0.1:" + std::to_string(cfg.dayPort); }

  // The order of these members is the order of construction: the layout needs the directory, and
  // the runtime needs the host and the subject. Moving runtime further up would hand it objects
  // that do not exist yet.
  TempDir dir;
  Json layout;
  LocalWslHost host;
  FixedSubject subject;
  DayRuntime runtime;
  Config cfg;
  LogLines log;
  // Byte offset in calls.jsonl up to which commands() has read.
  std::size_t seen = 0;
};

TEST_F(DayRuntimeTest, ColdStartInitialisesStartsAndWires) {
  runtime.ensureV05Runtime(log.fn(), cfg);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"v05 day initialized at " + cfg.dayRoot, started()}));
  EXPECT_EQ(commands(), (std::vector<std::string>{"init", "start"}));
  EXPECT_TRUE(dayPortOpen());

  // Wiring means that the engine's configuration now points at this run: the phone address carries
  // the day port, and both socket paths are those of the instance file.
  const Json wired = parseJson(file(engineConfig())).value();
  EXPECT_EQ(wired["phone"]["base_url"], "http://127.0.0.1:" + std::to_string(cfg.dayPort));
  const Json instance = parseJson(file(instanceFile())).value();
  EXPECT_EQ(wired["life_supply_socket"], instance["supply_socket"]);
  EXPECT_EQ(wired["world_body_socket"], instance["world_body_socket"]);
  EXPECT_EQ(file(joinPath(cfg.profile, "plugins/tavik/plugin.yaml")),
            file(joinPath(cfg.root, "plugins/tavik/plugin.yaml")));
  EXPECT_TRUE(fileExists(engineConfig() + ".bak-rc1"));

  // The service is a daemon: no session of ours, so no group kill of a run of ours ends it.
  const pid_t pid = parseJson(file(runStateFile())).value()["pid"].get<int>();
  // Zero or a negative number would make the kill below address a process group instead of one
  // process. Signal 0 sends nothing and only asks whether the pid exists.
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), 0);
  EXPECT_NE(::getsid(pid), ::getsid(0));
  EXPECT_NE(::getpgid(pid), ::getpgid(0));

  // Warm: the running, wired service is left alone; the sequence is idempotent.
  const std::string before = file(engineConfig());
  runtime.ensureV05Runtime(log.fn(), cfg);
  EXPECT_TRUE(log.take().empty());
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(file(engineConfig()), before);
}

TEST_F(DayRuntimeTest, StartDecisionOnARunningService) {
  runtime.ensureV05Runtime(nullptr, cfg);
  ASSERT_TRUE(dayPortOpen());
  // Drops the init and start of the first run, so that the rows see only their own commands.
  commands();
  // The run state keeps the service's pid, through which the stand-in's stop finds it.
  const auto setAmbient = [&](Json value) {
    Json state = parseJson(file(runStateFile())).value();
    // A null stands for an absent key; it is not written as a JSON null.
    if (value.is_null()) {
      state.erase("ambient_events");
    } else {
      state["ambient_events"] = std::move(value);
    }
    put(runStateFile(), state.dump());
  };
  // Only a boolean true counts as ambient events being on: false, "yes" and a missing key all lead
  // to a stop and a start. A missing socket brings a start without a stop, and a run state that
  // cannot be parsed leaves the running service alone.
  const struct {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> expected;
  } cases[] = {
      {"a run without ambient events: stop, then start", [&] { setAmbient(false); }, {"stop", "start"}},
      {"ambient events not a boolean: stop, then start", [&] { setAmbient("yes"); }, {"stop", "start"}},
      {"ambient events absent: stop, then start", [&] { setAmbient(nullptr); }, {"stop", "start"}},
      {"ambient events on: nothing", [&] { setAmbient(true); }, {}},
      {"a socket missing: start only",
       [&] { ::unlink(parseJson(file(instanceFile())).value()["supply_socket"].get<std::string>().c_str()); },
       {"start"}},
      {"run state unreadable: nothing", [&] { put(runStateFile(), "{broken"); }, {}},
      {"an instance without a supply socket: start only",  // last: the service then binds one socket
       [&] {
         Json instance = parseJson(file(instanceFile())).value();
         instance.erase("supply_socket");
         put(instanceFile(), instance.dump());
       },
       {"start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept before the change, as one row overwrites the file with text that cannot be parsed.
    const std::string runState = file(runStateFile());
    c.change();
    runtime.ensureV05Runtime(log.fn(), cfg);
    EXPECT_EQ(commands(), c.expected);
    const std::vector<std::string> lines = log.take();
    if (c.expected.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      // A restart logs the same single line as a plain start; the stop inside it adds none.
      EXPECT_EQ(lines, std::vector<std::string>{started()});
    }
    EXPECT_TRUE(dayPortOpen());
    // The unreadable row leaves the broken text in place. Without the pid from the saved copy,
    // neither the stops of later rows nor the one in the destructor would find the service.
    if (!parseJson(file(runStateFile())).ok()) put(runStateFile(), runState);  // for the next stop
  }
}

TEST_F(DayRuntimeTest, StartsThatDoNothingOrFail) {
  // The first four rows end before any backend command: three say nothing, and only the Windows
  // path is logged. The output of a failing init is cut, so 300 characters x are logged as 200 and
  // an ellipsis. In the last two rows init succeeds and start is at fault, so the line about init
  // comes first.
  const struct {
    const char* name;
    std::function<void(Config&)> change;
    Json scenario;
    std::vector<std::string> commands;
    std::vector<std::string> lines;  // "*" ends a line that is matched as a prefix
  } cases[] = {
      {"empty day root", [](Config& c) { c.dayRoot.clear(); }, {}, {}, {}},
      {"day port 0", [](Config& c) { c.dayPort = 0; }, {}, {}, {}},
      {"no day-service script", [](Config& c) { c.root += "/elsewhere"; }, {}, {}, {}},
      {"a day root on a Windows volume", [](Config& c) { c.dayRoot = R"(C:\velkin\day)"; }, {}, {},
       {R"(v05 day_root C:\velkin\day is not a local path)"}},
      {"init failing",
       [](Config&) {},
       {{"commands", {{"init", {{"exit", 2}, {"output", std::string(300, 'x')}}}}}},
       {"init"},
       {"v05 day init failed: init failed (scripted) (" + std::string(200, 'x') + "…)"}},
      {"a start whose port never opens",
       [](Config&) {},
       {{"commands", {{"start", {{"serve", false}}}}}},
       {"init", "start"},
       {"v05 day initialized at *", "v05 day start: port * did not open"}},
      {"a failing start",
       [](Config&) {},
       {{"commands", {{"start", {{"exit", 1}, {"output", "port in use"}}}}}},
       {"init", "start"},
       {"v05 day initialized at *", "v05 day start warning: start failed (scripted) (port in use)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(instanceFile().c_str());
    ::unlink(engineConfig().c_str());
    // The instance file and the engine configuration were removed just above. That makes each row
    // a cold start that needs init again, and makes the later check for a rewritten configuration
    // meaningful.
    script(c.scenario);
    commands();
    // The change is made to a copy, so cfg still names the right root and port for the checks and
    // for the final stop.
    Config changed = cfg;
    c.change(changed);
    runtime.ensureV05Runtime(log.fn(), changed);
    EXPECT_EQ(commands(), c.commands);
    const std::vector<std::string> lines = log.take();
    // ASSERT, because the loop below uses the index for both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << (lines.empty() ? "" : lines.front());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& want = c.lines[i];
      // The star stands for a part that varies, such as the path or the port. The text before it
      // and the text after it must both match: "v05 day start: port * did not open" fixes both
      // ends.
      const std::size_t star = want.find('*');
      if (star == std::string::npos) {
        EXPECT_EQ(lines[i], want);
      } else {
        EXPECT_TRUE(lines[i].starts_with(want.substr(0, star)) && lines[i].ends_with(want.substr(star + 1)))
            << lines[i];
      }
    }
    // A configuration is expected to be missing only where no start was attempted; the rows that
    // reach start are not checked for it.
    const bool initFailed = c.commands == std::vector<std::string>{"init"};
    if (c.commands.empty() || initFailed) {
      EXPECT_FALSE(fileExists(engineConfig())) << "no rewrite";
    }
  }
}

TEST_F(DayRuntimeTest, StopEndsThisRootsServiceAndThisPortsEditorOnly) {
  TempDir otherDir;
  const Json other = layOutBackend(otherDir.path());
  Config otherCfg = cfg;
  otherCfg.root = other["root"];
  otherCfg.profile = other["profile"];
  otherCfg.dayRoot = other["day_root"];
  otherCfg.dayPort = other["day_port"];
  otherCfg.editorPort = other["editor_port"];
  // Shares host and subject with the fixture's runtime but has its own root and ports, so the two
  // services differ only in what the stop has to tell apart.
  DayRuntime otherRuntime(host, subject, quickTimings());
  otherRuntime.ensureV05Runtime(nullptr, otherCfg);
  runtime.ensureV05Runtime(nullptr, cfg);
  ASSERT_TRUE(dayPortOpen());
  ASSERT_TRUE(portOpenTimeout(otherCfg.dayPort, 240ms));

  // A sleeping interpreter whose command line merely looks like the editor's: Python passes the
  // arguments after the -c program on unused. It binds no port, and the sleep ends by itself after
  // two minutes.
  const auto editor = [](const std::string& port) {
    return spawnInOwnGroup({"python3", "-c", "import time; time.sleep(120)", "components/world-editor/server.py",
                            "--port", port, "--data-dir", "/nowhere"});
  };
  const std::string port = std::to_string(cfg.editorPort);
  const pid_t ours = editor(port);
  // The digit is appended to the text, so 8123 would become 81237. A stop that looked for the port
  // as a mere beginning of the argument would end this process as well.
  const pid_t longer = editor(port + "7");
  std::this_thread::sleep_for(200ms);  // the interpreters are running

  runtime.stopV05Runtime(log.fn(), cfg);
  EXPECT_TRUE(log.take().empty());
  EXPECT_FALSE(dayPortOpen());
  EXPECT_TRUE(portOpenTimeout(otherCfg.dayPort, 240ms)) << "another root's service runs on";
  // Blocks until the child has ended and reaps it, so a return with its pid shows that the stop
  // reached it.
  EXPECT_EQ(::waitpid(ours, nullptr, 0), ours);
  EXPECT_EQ(::kill(longer, 0), 0) << "the editor on a longer port runs on";

  ::kill(longer, SIGKILL);
  ::waitpid(longer, nullptr, 0);
  // The fixture's destructor knows only its own cfg, so this service is stopped here.
  otherRuntime.stopV05Runtime(nullptr, otherCfg);
  EXPECT_FALSE(portOpenTimeout(otherCfg.dayPort, 240ms));
}

TEST(DayRuntimeStop, TheCommandItRuns) {
  FakeWslHost fake;
  FixedSubject subject;
  DayTimings timings;
  timings.stopWaitRounds = 1;
  DayRuntime runtime(fake, subject, timings);
  Config cfg;
  cfg.distro.clear();
  cfg.root = "/srv/velkin";
  cfg.dayRoot = "/srv/day";
  cfg.dayPort = 0;  // nothing to wait for
  cfg.editorPort = 0;

  runtime.stopV05Runtime(nullptr, cfg);  // no distribution: nothing at all
  // Without a distribution there is nowhere to run the command, and the call returns before it
  // reaches the host.
  EXPECT_TRUE(fake.runs().empty());

  cfg.distro = "Debian";
  fake.onRun = [](const WslCommand&) { return finishedRun("", 1, "no such distribution"); };
  LogLines log;
  runtime.stopV05Runtime(log.fn(), cfg);
  // Exactly one run: a stop command that fails is logged as a warning and not tried again.
  ASSERT_EQ(fake.runs().size(), 1u);
  EXPECT_EQ(fake.runs()[0].input, dayStopCommand(cfg));
  EXPECT_EQ(log.take(), std::vector<std::string>{"v05 stop warning: no such distribution"});
}

// A runtime whose stop waits at most HoldWaitSeconds for a start sequence that holds it.
template <int HoldWaitSeconds>
class StopHoldTest : public DayRuntimeTest {
 protected:
  // Static, because it is called for the argument of the base constructor, before the base object
  // exists.
  static DayTimings timings() {
    DayTimings t = quickTimings();
    t.stopHoldWait = std::chrono::seconds(HoldWaitSeconds);
    return t;
  }
  StopHoldTest() : DayRuntimeTest(timings()) {}
};

// A stop that cannot have the hold: the start or holder keeps it until the test lets it go, so
// the stop's short wait ends first, however busy the machine.
using OverlapTest = StopHoldTest<1>;
// A stop that must outwait the start: the hold ends when the start ends, and the wait only
// guards against a hang.
using PatientStopTest = StopHoldTest<120>;

TEST_F(PatientStopTest, AStopDuringAStartWaitsThenInterruptsIt) {
  // A held start records its call and then waits for the release file, which keeps the sequence at
  // a known point for as long as the test needs.
  script({{"commands", {{"start", {{"held", true}}}}}});
  auto start = std::async(std::launch::async, [&] { runtime.ensureV05Runtime(log.fn(), cfg); });
  awaitCommand("start");

  auto stop = std::async(std::launch::async, [&] { runtime.stopV05Runtime(log.fn(), cfg); });
  while (!runtime.stopRequested()) std::this_thread::sleep_for(5ms);
  // Meanwhile the status row answers at once: it takes no lock.
  EXPECT_EQ(daySvcStatus(cfg).status, "stopped");
  // Released only after the loop above has seen the stop request. Released earlier, the start
  // could finish and wire the engine before the stop was noticed.
  releaseCommand("start");
  start.get();
  stop.get();
  const std::vector<std::string> lines = log.take();
  ASSERT_FALSE(lines.empty());
  // Only the last line is compared; it shows that the start itself noticed the request and gave
  // way.
  EXPECT_EQ(lines.back(), "v05 day start interrupted by stop");
  // awaitCommand has already consumed init and start, so the stop is the one command left to see.
  EXPECT_EQ(commands(), std::vector<std::string>{"stop"});
  EXPECT_FALSE(dayPortOpen());
  EXPECT_FALSE(parseJson(file(engineConfig())).value().contains("phone")) << "an interrupted start wires nothing";
}

TEST_F(OverlapTest, AStopThatCannotWaitIsOwedAndTheStartStopsWhatItStarted) {
  script({{"commands", {{"start", {{"held", true}}}}}});
  auto start = std::async(std::launch::async, [&] { runtime.ensureV05Runtime(log.fn(), cfg); });
  awaitCommand("start");
  // Runs on the test's own thread and returns after its wait of one second, since the start cannot
  // end before the release below. What remains is a mark that a stop is owed.
  runtime.stopV05Runtime(log.fn(), cfg);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"v05 day initialized at " + cfg.dayRoot,
                                                  "v05 stop skipped: start sequence still running"}));

  releaseCommand("start");
  start.get();
  // The order tells the sequence: the released start brings the service up, notices the request
  // before the wiring, and then runs the owed stop.
  EXPECT_EQ(log.take(), (std::vector<std::string>{started(), "v05 day start interrupted by stop",
                                                  "v05 stop owed by an earlier request: stopping now"}));
  EXPECT_EQ(commands(), std::vector<std::string>{"stop"});
  EXPECT_FALSE(dayPortOpen()) << "the service the start brought up is stopped";
  EXPECT_FALSE(parseJson(file(engineConfig())).value().contains("phone")) << "a start that gave way wires nothing";
}

TEST_F(OverlapTest, AStopOwedToAHolderRunsOnceWhenTheHoldEnds) {
  {
    // The inner block sets the life of the hold; the owed stop runs when the hold is destroyed at
    // its end.
    DayRuntime::Hold hold = runtime.hold();
    // The start goes through the hold because a call to ensureV05Runtime would wait for the very
    // hold this thread has.
    hold.start(log.fn(), cfg);
    runtime.stopV05Runtime(log.fn(), cfg);  // the test itself holds the runtime
    EXPECT_TRUE(dayPortOpen()) << "the owed stop waits for the holder";
    EXPECT_EQ(commands(), (std::vector<std::string>{"init", "start"}));
  }
  EXPECT_EQ(log.take(), (std::vector<std::string>{"v05 day initialized at " + cfg.dayRoot, started(),
                                                  "v05 stop skipped: start sequence still running",
                                                  "v05 stop owed by an earlier request: stopping now"}));
  EXPECT_EQ(commands(), std::vector<std::string>{"stop"});
  EXPECT_FALSE(dayPortOpen());

  // The mark went with the stop it asked for: the next start runs to its end and stays up.
  runtime.ensureV05Runtime(log.fn(), cfg);
  // The instance from the first start is still in the day root, so no line about init appears.
  EXPECT_EQ(log.take(), std::vector<std::string>{started()});
  EXPECT_EQ(commands(), std::vector<std::string>{"start"});
  EXPECT_TRUE(dayPortOpen());
}

TEST_F(DayRuntimeTest, AHolderRunsStopAndStartInOneHold) {
  DayRuntime::Hold hold = runtime.hold();
  // The hold was taken before this thread began, so the other start cannot get in first, whatever
  // the scheduling.
  auto other = std::async(std::launch::async, [&] { runtime.ensureV05Runtime(nullptr, cfg); });
  hold.start(log.fn(), cfg);
  EXPECT_EQ(commands(), (std::vector<std::string>{"init", "start"}));
  hold.stop(log.fn(), cfg);
  EXPECT_EQ(commands(), (std::vector<std::string>{"stop"}));
  // A timeout is the expected result: the service is down and the other start would have work to
  // do, yet it must not begin between the holder's stop and the release.
  EXPECT_EQ(other.wait_for(200ms), std::future_status::timeout) << "the other start waits for the hold";
  { DayRuntime::Hold released = std::move(hold); }
  // Moving the hold into the inner block ended it there, which lets the waiting start through. It
  // finds an initialised day root and runs start alone.
  other.get();
  EXPECT_EQ(commands(), (std::vector<std::string>{"start"}));
}

// Two conditions must both hold for seeding. The pack has no revision yet, which covers 0, a
// missing field and the string "0"; and the companion is named, by an identity file or by a name
// other than the default TA. Revision 3 therefore blocks even a named companion with a file.
TEST(IdentitySeeding, SeedsOnlyAnUnsetPackOfANamedCompanion) {
  const struct {
    const char* name;
    SubjectIdentity identity;
    Json pack;  // the pack the day service keeps (null: its own, revision 0)
    bool seeds;
  } cases[] = {
      {"no identity file, default name", {"TA", "TA", false}, nullptr, false},
      {"no identity file, a name", {"小满", "她", false}, nullptr, true},
      {"a file with the default values, revision 0", {"TA", "TA", true}, nullptr, true},
      {"a file, no revision", {"TA", "TA", true}, {{"display_name", "x"}}, true},
      {"a file, revision \"0\"", {"TA", "TA", true}, {{"revision", "0"}}, true},
      {"a file, revision 3", {"小满", "她", true}, {{"revision", 3}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DaySim day;
    if (!c.pack.is_null()) day.setScenario({{"character_pack", c.pack}});
    Config cfg;
    cfg.dayPort = day.port();
    seedDayServiceIdentity(cfg, FixedSubject(c.identity), DayTimings{});
    const std::vector<Json> posts = [&] {
      std::vector<Json> bodies;
      // The journal lists the requests to this path whatever their method; only a POST changes the
      // pack, so the others are left out.
      for (const Json& e : day.journal("/api/phone/character/pack")) {
        if (e["method"] == "POST") bodies.push_back(Json::parse(e["body"].get<std::string>()));
      }
      return bodies;
    }();
    if (!c.seeds) {
      EXPECT_TRUE(posts.empty());
      continue;
    }
    // Exactly one update, carrying name and pronoun together; the rows that must not seed have
    // left the loop before this.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], Json({{"action", "update_identity"},
                              {"display_name", c.identity.name},
                              {"pronouns", c.identity.pronoun}}));
  }
}

TEST(IdentitySeeding, UsesATokenCacheOfItsOwn) {
  DaySim day;
  PhoneClient desktopPhone([port = day.port()] { return port; });
  // The first post makes the client fetch its token from /api/phone/state, which puts one entry in
  // that journal.
  ASSERT_FALSE(desktopPhone.phonePostJSON("/api/phone/echo", {{"a", 1}}, 2s).failed());
  Config cfg;
  cfg.dayPort = day.port();
  seedDayServiceIdentity(cfg, FixedSubject({"小满", "她", true}), DayTimings{});
  // Two entries: one from the desktop's client above and one from the seeding. Had they shared a
  // cache, the count would still be one.
  EXPECT_EQ(day.journal("/api/phone/state").size(), 2u) << "the seeding fetched a token of its own";
  // A second post by the same client must not raise the count to three; that would mean the
  // seeding had displaced its token.
  ASSERT_FALSE(desktopPhone.phonePostJSON("/api/phone/echo", {{"a", 2}}, 2s).failed());
  EXPECT_EQ(day.journal("/api/phone/state").size(), 2u) << "the desktop's cached token is still there";

  day.stop();  // a closed port: no call at all
  // No check follows, as the service is gone: the call only has to return without an error when
  // nobody listens on the port.
  seedDayServiceIdentity(cfg, FixedSubject({"小满", "她", true}), DayTimings{});
}

}  // namespace
}  // namespace velkin
