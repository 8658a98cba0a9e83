// Child processes: run to completion under a total deadline, keep one running and talk to it
// over pipes, or launch one that writes to a log and runs until it ends or is stopped.
//
// Every child is started by argument vector (no shell in between), as the leader of its own
// process group, with only standard input, output and error open (no other descriptor of this
// process, such as the instance lock, reaches it), with default signal dispositions and an empty
// signal mask. A time-out ends the whole group. Our ends of the pipes are close-on-exec, and
// SIGPIPE is ignored in this process, so a child that goes away only makes a write fail.
#pragma once

#include "common/result.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

using Deadline = std::chrono::steady_clock::time_point;

// How long the pipes of a finished or killed child stay open for output still on its way.
inline constexpr std::chrono::milliseconds kPipeGrace{500};

// Ignores SIGPIPE for the whole process (idempotent). Called before any child starts.
void ignoreSigpipe();

struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it holds no "/"
  std::string input;              // written to standard input, which is then closed
  bool mergeStderr = false;       // standard error is collected with standard output
};

struct ProcessResult {
  std::string out;         // standard output (with standard error when merged)
  std::string err;         // standard error
  bool started = false;
  bool timedOut = false;   // the deadline passed and the group was killed
  bool exited = false;     // ended by exit(), not by a signal
  int exitCode = -1;
  int termSignal = 0;
  std::string startError;  // why the process could not start

  bool ok() const { return started && !timedOut && exited && exitCode == 0; }
  // The run's own error text: "TIMEOUT", the start error, "exit status N" or "signal: N".
  std::string runError() const;
};

// Runs a process to its end. After the limit the process group is killed and the pipes get
// kPipeGrace more; after a normal exit the pipes get kPipeGrace to deliver what is left.
ProcessResult runProcess(const ProcessSpec& command, std::chrono::milliseconds limit);

// Starts a process that is not waited for (a browser, a file manager): its standard input is
// empty, its output is read and dropped, and a background thread reaps it whenever it ends, so it
// never stays behind as a zombie. Only a failure to start is reported.
Status spawnDetached(const std::vector<std::string>& argv);

// Starts a process meant to outlive this one (the installed program after a hand-over, the
// removal of a program folder): in a session of its own, in workDir ("" keeps ours), with its
// standard streams on the null device and no other descriptor of ours, so nothing it does later
// depends on this process. A background thread reaps it if it ends while we still run. Only a
// failure to start is reported.
Status startOutliving(const std::vector<std::string>& argv, const std::string& workDir = "");

// One line read from a child's output.
struct LineRead {
  enum class State { line, timeout, eof, error };
  State state = State::error;
  std::string text;   // the line without its line feed (state line)
  std::string error;  // state error
};

// A long-running child with a pipe to its standard input and one from its standard output;
// its standard error goes to /dev/null. The destructor kills the group and reaps the child.
class ChildProcess {
 public:
  static Result<std::unique_ptr<ChildProcess>> start(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes all bytes before the deadline; an error text otherwise ("timeout" when it ran out).
  Status writeAll(std::string_view bytes, Deadline deadline);
  // Reads through the next line feed (a line of any length is read whole).
  LineRead readLine(Deadline deadline);
  void closeInput();
  // Waits for the child to exit; true when it did before the deadline.
  bool waitExit(Deadline deadline);
  // Kills the whole process group and reaps the child.
  void kill();

 private:
  ChildProcess(pid_t pid, int in, int out, int pidfd);
  bool reap(bool block);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  std::string pending_;  // bytes read past the last line
};

// A long-lived child whose standard input is the null device and whose standard output and
// error both go to a descriptor the caller owns (a log file opened O_APPEND, say); the child
// gets its own copy, so the caller may close its descriptor once the child has started.
//
// One thread at a time may wait for it; interrupt() may be called from any thread and makes
// the current wait, and every later one, return at once: a stop never waits for the child.
// The destructor kills the child's group unless the child has ended, and reaps it.
class LaunchedProcess {
 public:
  enum class Wait { exited, interrupted, timedOut };

  static Result<std::unique_ptr<LaunchedProcess>> start(const std::vector<std::string>& argv, int outputFd);
  ~LaunchedProcess();
  LaunchedProcess(const LaunchedProcess&) = delete;
  LaunchedProcess& operator=(const LaunchedProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the child has ended, interrupt() was called, or the deadline passed.
  Wait waitUntil(Deadline deadline);
  void interrupt();
  bool ended() const { return reaped_.load(); }
  // Kills the whole group and reaps the child.
  void kill();

 private:
  LaunchedProcess(pid_t pid, int pidfd, int wakeFd);
  bool reap(bool block);

  pid_t pid_ = -1;
  int pidfd_ = -1;   // readable once the child has ended; -1 without pidfd_open
  int wakeFd_ = -1;  // eventfd written by interrupt()
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> reaped_{false};
  std::mutex reapMu_;
};

}  // namespace velkin
