/*
 * Starts children with posix_spawnp and moves their bytes through non-blocking pipes and poll. One
 * shared step makes each child a group or session leader; the pipe setup built on it serves the
 * one-shot run, the detached start and the long-lived child. Since a pid may belong to another
 * process once its child is reaped, both classes keep a flag that ties killing to reaping. Where
 * the kernel gives no pidfd, an exit is noticed by polling in short slices.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace velkin {

namespace {

using Clock = std::chrono::steady_clock;

// Without pidfd_open the exit of a child is noticed by polling at this interval.
constexpr int kExitPollSliceMs = 10;

// Sets the descriptor to -1 so that a second close does nothing; a number closed twice could by
// then name another open file.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Milliseconds left until the deadline, within [0, INT_MAX] (a far deadline waits for long).
int msUntil(Deadline until) {
  // Rounds up, so 0.3 ms left gives 1. Rounding down would give 0, which waitExit and waitUntil
  // take as the deadline having passed.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

// Where the child's standard error goes: a pipe of its own, the standard output pipe, or the null
// device.
enum class ErrorSink { pipe, merge, discard };

// A plain bundle that closes nothing by itself; whoever receives it must close the descriptors and
// reap the pid.
struct Spawned {
  pid_t pid = -1;
  int in = -1;     // our end of the child's standard input
  int out = -1;    // our end of its standard output
  int err = -1;    // our end of its standard error (ErrorSink::pipe)
  int pidfd = -1;  // readable once the child has exited; -1 when the kernel has no pidfd_open
};

// Owns the descriptors opened while setting a child up; whatever is still set is closed on exit.
struct SpawnFds {
  // In spawnChild slots 0 to 5 are three pipe pairs and slot 6 is the null device. An end that is
  // handed on is set to -1, so the destructor passes over it.
  int fds[7] = {-1, -1, -1, -1, -1, -1, -1};
  ~SpawnFds() {
    for (int& fd : fds) closeFd(fd);
  }
};

// The error number is a parameter because posix_spawnp returns it, while pipe2 and open leave it
// in errno.
std::string spawnError(const std::string& program, int err) {
  return "start " + program + ": " + std::strerror(err);
}

// Gives -1 on failure, which the waiting code answers with short polling slices.
int pidfdOf(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// A new session also takes the child away from our controlling terminal, which a new group alone
// does not.
enum class Detach { OwnGroup, NewSession };

// Starts argv (looked up in PATH) with the given file actions, with default signal dispositions
// and an empty signal mask, as the leader of a new process group or of a new session.
Result<pid_t> spawnAsLeader(const std::vector<std::string>& argv, const posix_spawn_file_actions_t& actions,
                            Detach detach) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  const short place = detach == Detach::OwnGroup ? POSIX_SPAWN_SETPGROUP : POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, static_cast<short>(place | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  // Group 0 means that the child's own pid becomes its group id; the later kill(-pid) calls rely
  // on this.
  if (detach == Detach::OwnGroup) posix_spawnattr_setpgroup(&attr, 0);
  // Blocked signals are inherited through exec, so the child gets an empty mask in place of the
  // calling thread's.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals also stay ignored through exec. Without this reset a child would inherit our
  // ignored SIGPIPE and would not be ended by writing to a closed pipe.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to the strings in argv, which stay alive for the whole call; the list must
  // end with a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error{spawnError(argv[0], rc)};
  return pid;
}

// Creates the pipes, starts the child as a group leader and returns our ends. An early return
// leaves nothing open, because owned closes what was created up to that point.
Result<Spawned> spawnChild(const std::vector<std::string>& argv, ErrorSink sink) {
  ignoreSigpipe();
  if (argv.empty() || argv[0].empty()) return Error{"start: empty command"};
  SpawnFds owned;
  int* inPipe = owned.fds;       // [0] read (child), [1] write (us)
  int* outPipe = owned.fds + 2;  // [0] read (us), [1] write (child)
  int* errPipe = owned.fds + 4;
  int& devNull = owned.fds[6];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) {
    return Error{spawnError(argv[0], errno)};
  }
  // Starts out as the merged case, where standard error shares the write end of the output pipe.
  int childErr = outPipe[1];
  if (sink == ErrorSink::pipe) {
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return Error{spawnError(argv[0], errno)};
    childErr = errPipe[1];
  } else if (sink == ErrorSink::discard) {
    devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) return Error{spawnError(argv[0], errno)};
    childErr = devNull;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves close-on-exec off on the copies, so 0, 1 and 2 survive exec while the pipe ends
  // they came from do not.
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, childErr, 2);
  // Also covers descriptors that were opened elsewhere in this process without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const Result<pid_t> pid = spawnAsLeader(argv, actions, Detach::OwnGroup);
  posix_spawn_file_actions_destroy(&actions);
  if (!pid.ok()) return Error{pid.error()};

  Spawned s;
  s.pid = pid.value();
  // Takes our ends out of owned. The child's ends stay in it and are closed on return; if we kept
  // the write end of the output pipe open, reading would never reach end of file.
  s.in = std::exchange(inPipe[1], -1);
  s.out = std::exchange(outPipe[0], -1);
  s.err = std::exchange(errPipe[0], -1);
  for (int fd : {s.in, s.out, s.err}) {
    // Lets one thread serve several pipes, since a full or empty one gives EAGAIN and does not
    // block. The child's ends are not affected and stay blocking.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  s.pidfd = pidfdOf(s.pid);
  return s;
}

// Reads what is available without blocking; closes fd at end of file or on an error.
void drainInto(int& fd, std::string& into) {
  char buf[65536];
  while (fd >= 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Reached at end of file (n is 0) and on a real read error; the -1 ends the loop and tells the
    // caller that this stream is finished.
    closeFd(fd);
  }
}

// Writes what the pipe takes now; closes fd when everything is written or the reader has gone.
void feed(int& fd, std::string_view input, std::size_t& written) {
  while (fd >= 0 && written < input.size()) {
    const ssize_t n = ::write(fd, input.data() + written, input.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    closeFd(fd);
  }
  // Empty input comes straight here, so the child sees end of file on its standard input at once.
  closeFd(fd);
}

// Waits until one of the descriptors is ready or the time is up.
void pollFor(int in, int out, int err, int pidfd, int timeoutMs) {
  // Descriptors that are -1 are left out. The result of poll is not needed: callers try their
  // reads, writes and exit checks again after each wake, so an early return costs one more round.
  // A hang-up is reported without being asked for, so a closed pipe wakes the wait too.
  pollfd fds[4];
  nfds_t n = 0;
  if (in >= 0) fds[n++] = {in, POLLOUT, 0};
  if (out >= 0) fds[n++] = {out, POLLIN, 0};
  if (err >= 0) fds[n++] = {err, POLLIN, 0};
  if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
  ::poll(fds, n, timeoutMs);
}

// Sets only the fields that fit the way the child ended: a signalled child keeps exitCode -1, one
// that exited keeps termSignal 0.
void recordExit(ProcessResult& r, int status) {
  if (WIFEXITED(status)) {
    r.exited = true;
    r.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.termSignal = WTERMSIG(status);
  }
}

}  // namespace

void ignoreSigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// The order of the tests matters. A timed-out run has no exit or signal recorded, so without the
// earlier test it would read "signal: 0".
std::string ProcessResult::runError() const {
  if (!started) return startError.empty() ? "start failed" : startError;
  if (timedOut) return "TIMEOUT";
  if (exited) return exitCode == 0 ? "" : "exit status " + std::to_string(exitCode);
  if (termSignal == SIGKILL) return "signal: killed";
  return "signal: " + std::to_string(termSignal);
}

// Feeding, reading and checking for exit take turns in one loop. If all input were written first,
// a child that fills its output pipe before reading on would block, and so would we. The loop ends
// when the child is reaped and its output is closed, when the grace after its exit is over, or
// when the limit has passed.
ProcessResult runProcess(const ProcessSpec& command, std::chrono::milliseconds limit) {
  ProcessResult r;
  auto spawned = spawnChild(command.argv, command.mergeStderr ? ErrorSink::merge : ErrorSink::pipe);
  if (!spawned.ok()) {
    r.startError = spawned.error();
    return r;
  }
  r.started = true;
  Spawned s = spawned.value();
  const Deadline deadline = Clock::now() + limit;
  std::size_t written = 0;
  bool reaped = false;
  int status = 0;
  // Has a meaning only once reaped is true.
  Deadline pipesUntil{};

  auto readAll = [&] {
    drainInto(s.out, r.out);
    drainInto(s.err, command.mergeStderr ? r.out : r.err);
  };
  while (true) {
    feed(s.in, command.input, written);
    readAll();
    if (!reaped && ::waitpid(s.pid, &status, WNOHANG) == s.pid) {
      reaped = true;
      // A grandchild can hold the output pipe open after the child has exited, so end of file may
      // not come; this bounds the wait for it to 500 ms.
      pipesUntil = Clock::now() + kPipeGrace;
      closeFd(s.pidfd);
    }
    if (reaped && s.out < 0 && s.err < 0) break;
    const Deadline now = Clock::now();
    if (reaped && now >= pipesUntil) break;
    // The exit check comes first, so a child already reaped at the deadline is not reported as
    // timed out.
    if (!reaped && now >= deadline) {
      r.timedOut = true;
      ::kill(-s.pid, SIGKILL);
      closeFd(s.in);
      // Output written before the kill is still collected. The bound is needed because a process
      // that moved to another group survives the kill and may keep the pipes open.
      const Deadline graceUntil = Clock::now() + kPipeGrace;
      while ((s.out >= 0 || s.err >= 0) && Clock::now() < graceUntil) {
        pollFor(-1, s.out, s.err, -1, msUntil(graceUntil));
        readAll();
      }
      ::waitpid(s.pid, &status, 0);
      reaped = true;
      break;
    }
    int wait = msUntil(reaped ? pipesUntil : deadline);
    // With 3000 ms left and no pidfd the wait is 10 ms, since a child can exit while a grandchild
    // keeps its pipes open, and then nothing would wake the poll.
    if (!reaped && s.pidfd < 0) wait = std::min(wait, kExitPollSliceMs);
    pollFor(s.in, s.out, s.err, reaped ? -1 : s.pidfd, wait);
  }
  for (int* fd : {&s.in, &s.out, &s.err, &s.pidfd}) closeFd(*fd);
  if (!r.timedOut) recordExit(r, status);
  return r;
}

Status spawnDetached(const std::vector<std::string>& argv) {
  // Merging leaves a single pipe for the background thread to drain.
  auto spawned = spawnChild(argv, ErrorSink::merge);
  if (!spawned.ok()) return Error{spawned.error()};
  Spawned s = spawned.value();
  closeFd(s.in);
  // Not needed here: the thread has no deadline and can block in waitpid.
  closeFd(s.pidfd);
  // The output is read on because a full pipe would stall the child and a closed one could end it
  // with SIGPIPE. The thread has its own copy of s, as this function returns without waiting for
  // it.
  std::thread([s]() mutable {
    std::string dropped;
    while (s.out >= 0) {
      pollFor(-1, s.out, -1, -1, -1);
      drainInto(s.out, dropped);
      dropped.clear();
    }
    ::waitpid(s.pid, nullptr, 0);
  }).detach();
  return Status::success();
}

Status startOutliving(const std::vector<std::string>& argv, const std::string& workDir) {
  ignoreSigpipe();
  if (argv.empty() || argv[0].empty()) return Error{"start: empty command"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Takes effect in the child before exec, so a relative program path with a slash is resolved
  // from workDir; our own working directory does not change.
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  const Result<pid_t> pid = spawnAsLeader(argv, actions, Detach::NewSession);
  posix_spawn_file_actions_destroy(&actions);
  if (!pid.ok()) return Error{pid.error()};
  std::thread([p = pid.value()] { ::waitpid(p, nullptr, 0); }).detach();
  return Status::success();
}

// ---- ChildProcess ----

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const std::vector<std::string>& argv) {
  auto spawned = spawnChild(argv, ErrorSink::discard);
  if (!spawned.ok()) return Error{spawned.error()};
  const Spawned& s = spawned.value();
  // The object takes over the pid and the descriptors, and its destructor releases them. Plain new
  // is used because make_unique cannot reach the private constructor.
  return std::unique_ptr<ChildProcess>(new ChildProcess(s.pid, s.in, s.out, s.pidfd));
}

ChildProcess::ChildProcess(pid_t pid, int in, int out, int pidfd)
    : pid_(pid), in_(in), out_(out), pidfd_(pidfd) {}

// Blocks until the killed child has been reaped, since kill() waits for it.
ChildProcess::~ChildProcess() {
  closeInput();
  kill();
  closeFd(out_);
  closeFd(pidfd_);
}

// Writes before looking at the clock, so what the pipe can take goes out even when the deadline
// has passed. After an error part of the bytes may have been sent, and the count is not reported,
// so the caller cannot resume.
Status ChildProcess::writeAll(std::string_view bytes, Deadline deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (in_ < 0) return Error{"write: input closed"};
    const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() >= deadline) return Error{"timeout"};
      pollFor(in_, -1, -1, -1, msUntil(deadline));
      continue;
    }
    return Error{std::string("write: ") + std::strerror(errno)};
  }
  return {};
}

// Bytes after the line feed wait in pending_ for the next call: reading "a\nbc" returns "a" and
// keeps "bc".
LineRead ChildProcess::readLine(Deadline deadline) {
  LineRead r;
  // Marks what was already searched, so a long line that arrives in many pieces is not searched
  // from its start each time.
  std::size_t scanned = 0;
  while (true) {
    const auto nl = pending_.find('\n', scanned);
    if (nl != std::string::npos) {
      r.state = LineRead::State::line;
      r.text = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return r;
    }
    scanned = pending_.size();
    // Complete lines still in pending_ are returned before eof is reported; a last piece without a
    // line feed is not handed out.
    if (out_ < 0) {
      r.state = LineRead::State::eof;
      return r;
    }
    char buf[65536];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
      pending_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {
      closeFd(out_);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      r.error = std::string("read: ") + std::strerror(errno);
      return r;
    }
    // Checked only when the pipe has nothing to read, so a line that has already arrived is
    // returned even after the deadline.
    if (Clock::now() >= deadline) {
      r.state = LineRead::State::timeout;
      return r;
    }
    pollFor(-1, out_, -1, -1, msUntil(deadline));
  }
}

void ChildProcess::closeInput() { closeFd(in_); }

bool ChildProcess::reap(bool block) {
  if (reaped_) return true;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  // ECHILD means there is no such child left to collect, so it counts as reaped too; otherwise
  // waitExit would keep asking until its deadline.
  if (got == pid_ || (got < 0 && errno == ECHILD)) reaped_ = true;
  return reaped_;
}

// Checks for the exit before the time, so a deadline in the past still finds a child that has
// already ended.
bool ChildProcess::waitExit(Deadline deadline) {
  while (!reap(false)) {
    const int left = msUntil(deadline);
    if (left == 0) return false;
    if (pidfd_ >= 0) {
      pollFor(-1, -1, -1, pidfd_, left);
    } else {
      ::usleep(static_cast<useconds_t>(std::min(left, kExitPollSliceMs)) * 1000);
    }
  }
  return true;
}

void ChildProcess::kill() {
  // While the leader is unreaped its id cannot be reused, so the group is still ours.
  if (!reaped_) ::kill(-pid_, SIGKILL);
  // Returns at once when the child was reaped before, which lets the destructor follow an earlier
  // kill().
  reap(true);
}

// ---- LaunchedProcess ----

Result<std::unique_ptr<LaunchedProcess>> LaunchedProcess::start(const std::vector<std::string>& argv,
                                                                int outputFd) {
  ignoreSigpipe();
  if (argv.empty() || argv[0].empty()) return Error{"start: empty command"};
  if (outputFd < 0) return Error{"start " + argv[0] + ": no output descriptor"};
  SpawnFds owned;
  int& devNull = owned.fds[0];
  devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull < 0) return Error{spawnError(argv[0], errno)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, devNull, 0);
  // Both streams are copies of one descriptor and share its file offset, so they do not overwrite
  // each other in a log file.
  posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const Result<pid_t> pid = spawnAsLeader(argv, actions, Detach::OwnGroup);
  posix_spawn_file_actions_destroy(&actions);
  if (!pid.ok()) return Error{pid.error()};
  // A failed eventfd does not fail the start: waitUntil then polls in 10 ms slices.
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return std::unique_ptr<LaunchedProcess>(new LaunchedProcess(pid.value(), pidfdOf(pid.value()), wake));
}

LaunchedProcess::LaunchedProcess(pid_t pid, int pidfd, int wakeFd) : pid_(pid), pidfd_(pidfd), wakeFd_(wakeFd) {}

LaunchedProcess::~LaunchedProcess() {
  kill();
  closeFd(pidfd_);
  closeFd(wakeFd_);
}

bool LaunchedProcess::reap(bool block) {
  // Held across waitpid and the flag, so kill() on another thread cannot signal a pid that was
  // collected in between. Only kill() asks for the blocking form, after its SIGKILL.
  std::lock_guard lock(reapMu_);
  if (reaped_.load()) return true;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_ || (got < 0 && errno == ECHILD)) reaped_.store(true);
  return reaped_.load();
}

LaunchedProcess::Wait LaunchedProcess::waitUntil(Deadline deadline) {
  while (true) {
    // When several results hold at once, an exit wins over an interrupt, and an interrupt over a
    // time-out.
    if (reap(false)) return Wait::exited;
    if (interrupted_.load()) return Wait::interrupted;
    const int left = msUntil(deadline);
    if (left == 0) return Wait::timedOut;
    pollfd fds[2];
    nfds_t n = 0;
    if (wakeFd_ >= 0) fds[n++] = {wakeFd_, POLLIN, 0};
    if (pidfd_ >= 0) fds[n++] = {pidfd_, POLLIN, 0};
    // Without one of the descriptors its event cannot wake poll, so 5000 ms left becomes a 10 ms
    // slice and the checks above run again.
    const bool sliced = pidfd_ < 0 || wakeFd_ < 0;
    ::poll(fds, n, sliced ? std::min(left, kExitPollSliceMs) : left);
  }
}

void LaunchedProcess::interrupt() {
  // The flag is set before the write, so a waiter woken by the eventfd finds it. The counter is
  // never read back, so the descriptor stays readable and a wake that falls between the flag test
  // and poll is not lost.
  interrupted_.store(true);
  if (wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
}

void LaunchedProcess::kill() {
  // While the leader is unreaped its id cannot be reused, so the group is still ours.
  {
    std::lock_guard lock(reapMu_);
    if (!reaped_.load()) ::kill(-pid_, SIGKILL);
  }
  // Called after the lock is released, because reap() takes the same mutex, which is not
  // recursive.
  reap(true);
}

}  // namespace velkin
