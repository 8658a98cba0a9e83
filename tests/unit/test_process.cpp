// The process runner: output, exit status, deadlines that end the whole group, and what a child
// inherits (only standard input, output and error; default signals; its own group).
#include "platform/process.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

ProcessResult sh(const std::string& script, std::chrono::milliseconds limit = 5s, std::string input = "",
                 bool merge = false) {
  return runProcess(ProcessSpec{{"sh", "-c", script}, std::move(input), merge}, limit);
}

// True once the process is gone or only a zombie waiting for its new parent.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(Process, OutputExitStatusAndErrors) {
  ProcessResult r = sh("printf out; printf err >&2; exit 3");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.runError(), "exit status 3");

  r = sh("printf a; printf b >&2; printf c", 5s, "", true);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.out, "abc");
  EXPECT_EQ(r.err, "");

  r = sh("kill -9 $$");
  EXPECT_EQ(r.runError(), "signal: killed");

  r = runProcess(ProcessSpec{{"/no/such/program"}, "", false}, 1s);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.runError(), "start /no/such/program: No such file or directory");
}

TEST(Process, LargeInputAndOutputPassWhole) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
  const ProcessResult r = runProcess(ProcessSpec{{"cat"}, input, false}, 10s);
  ASSERT_TRUE(r.ok()) << r.runError();
  EXPECT_EQ(r.out, input);

  // A child that never reads its input still ends normally.
  const ProcessResult ignoring = sh("exec 0<&-; echo done", 5s, std::string(1 << 20, 'x'));
  EXPECT_TRUE(ignoring.ok());
  EXPECT_EQ(ignoring.out, "done\n");
}

TEST(Process, DeadlineKillsTheWholeGroup) {
  // The grandchild would keep the output pipe open past any test run: a run that returns at all
  // ended at its deadline without waiting for it, and the kill must reach it. The shell has to
  // name the grandchild before the deadline, so the deadline doubles until it has (a loaded
  // machine may start the shell late).
  constexpr auto kGrandchildLife = 3600s;
  const std::string script = "sleep " + std::to_string(kGrandchildLife.count()) + " & echo $!; wait";
  ProcessResult r;
  pid_t grandchild = 0;
  for (auto limit = std::chrono::milliseconds(300); grandchild <= 0 && limit <= 60s; limit *= 2) {
    r = sh(script, limit);
    std::from_chars(r.out.data(), r.out.data() + r.out.size(), grandchild);
  }
  ASSERT_GT(grandchild, 0) << r.out;
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.runError(), "TIMEOUT");
  EXPECT_TRUE(endsWithin(grandchild, 60s));
}

TEST(Process, ChildInheritsNothingButItsStreams) {
  ignoreSigpipe();
  // A descriptor of ours that is not close-on-exec still does not reach the child.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  const int pinned = ::dup2(fd, 57);
  ASSERT_EQ(pinned, 57);
  const ProcessResult r = sh(
      "[ -e /proc/$$/fd/57 ] && echo inherited || echo clean;"
      "grep SigIgn /proc/$$/status | cut -f2;"
      "echo $$; cut -d' ' -f5 /proc/$$/stat");
  ::close(fd);
  ::close(pinned);
  ASSERT_TRUE(r.ok()) << r.err;
  std::istringstream lines(r.out);
  std::string inherit, sigIgn, pid, pgid;
  lines >> inherit >> sigIgn >> pid >> pgid;
  EXPECT_EQ(inherit, "clean");
  const unsigned long ignored = std::stoul(sigIgn, nullptr, 16);
  EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0u) << sigIgn;
  EXPECT_EQ(pid, pgid);  // leader of its own process group
  EXPECT_NE(pgid, std::to_string(::getpgrp()));
}

TEST(ChildProcess, LinesTimeoutsAndEnd) {
  auto started = ChildProcess::start({"cat"});
  ASSERT_TRUE(started.ok()) << started.error();
  auto& child = *started.value();
  const auto soon = [] { return std::chrono::steady_clock::now() + 10s; };

  ASSERT_TRUE(child.writeAll("one\ntw", soon()).ok());
  LineRead line = child.readLine(soon());
  EXPECT_EQ(line.state, LineRead::State::line);
  EXPECT_EQ(line.text, "one");
  // Half a line is not a line.
  line = child.readLine(std::chrono::steady_clock::now() + 100ms);
  EXPECT_EQ(line.state, LineRead::State::timeout);
  const std::string longLine(3 << 19, 'y');
  std::thread writer([&] { EXPECT_TRUE(child.writeAll("o\n" + longLine + "\n", soon()).ok()); });
  EXPECT_EQ(child.readLine(soon()).text, "two");
  EXPECT_EQ(child.readLine(soon()).text.size(), longLine.size());
  writer.join();

  child.closeInput();
  EXPECT_EQ(child.readLine(soon()).state, LineRead::State::eof);
  EXPECT_TRUE(child.waitExit(soon()));
}

TEST(ChildProcess, KillEndsTheGroup) {
  auto started = ChildProcess::start({"sh", "-c", "sleep 30 & echo $!; wait"});
  ASSERT_TRUE(started.ok());
  auto& child = *started.value();
  const LineRead line = child.readLine(std::chrono::steady_clock::now() + 2s);
  ASSERT_EQ(line.state, LineRead::State::line);
  const pid_t grandchild = std::stoi(line.text);
  EXPECT_FALSE(child.waitExit(std::chrono::steady_clock::now() + 50ms));
  child.kill();
  EXPECT_TRUE(endsWithin(grandchild, 2s));
  EXPECT_TRUE(endsWithin(child.pid(), 2s));
}


// A file opened for appending, as the supervisor opens gateway.log.
struct AppendLog {
  AppendLog() : path(dir.path() + "/out.log"), fd(openForAppend(path).value().release()) {}
  ~AppendLog() { ::close(fd); }
  std::string text() const { return readFile(path).bytes; }
  TempDir dir;
  std::string path;
  int fd;
};

TEST(LaunchedProcess, WritesToTheGivenDescriptorWithNothingToRead) {
  AppendLog log;
  auto started = LaunchedProcess::start({"sh", "-c", "echo out; echo err >&2; cat; echo \"$$ $(ps -o pgid= $$)\""}, log.fd);
  ASSERT_TRUE(started.ok()) << started.error();
  auto& proc = *started.value();
  EXPECT_EQ(proc.waitUntil(std::chrono::steady_clock::now() + 10s), LaunchedProcess::Wait::exited);
  EXPECT_TRUE(proc.ended());
  std::istringstream lines(log.text());
  std::string out, err, pid, pgid;
  lines >> out >> err >> pid >> pgid;
  EXPECT_EQ(out, "out");
  EXPECT_EQ(err, "err");
  EXPECT_EQ(pid, std::to_string(proc.pid()));
  EXPECT_EQ(pid, pgid) << "leader of its own group";

  EXPECT_FALSE(LaunchedProcess::start({"/no/such/program"}, log.fd).ok());
  EXPECT_FALSE(LaunchedProcess::start({"true"}, -1).ok());
}

TEST(LaunchedProcess, InterruptEndsEveryWaitAndTheEndKillsTheGroup) {
  AppendLog log;
  // The child outlives any test run, so only the interrupt can end the endless wait below.
  auto started = LaunchedProcess::start({"sh", "-c", "sleep 3600 & echo $!; wait"}, log.fd);
  ASSERT_TRUE(started.ok());
  std::unique_ptr<LaunchedProcess> proc = std::move(started).value();
  EXPECT_EQ(proc->waitUntil(std::chrono::steady_clock::now() + 50ms), LaunchedProcess::Wait::timedOut);

  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    proc->interrupt();
  });
  EXPECT_EQ(proc->waitUntil(std::chrono::steady_clock::time_point::max()), LaunchedProcess::Wait::interrupted);
  stopper.join();
  EXPECT_EQ(proc->waitUntil(std::chrono::steady_clock::now() + 10s), LaunchedProcess::Wait::interrupted)
      << "an interrupted process is not waited for again";

  // Waits are generous: each ends as soon as its condition holds.
  std::string text;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
    text = log.text();
  }
  ASSERT_NE(text.find('\n'), std::string::npos) << "the shell never named its child";
  const pid_t grandchild = std::stoi(text);
  const pid_t pid = proc->pid();
  proc.reset();
  EXPECT_TRUE(endsWithin(grandchild, 60s));
  EXPECT_TRUE(endsWithin(pid, 60s));
}

}  // namespace
}  // namespace velkin
