// Crash safety of every state-file writer: a child process writes the writer's files over and
// over with changing contents and is killed with SIGKILL at a random moment, a few hundred
// times per writer (VELKIN_KILL_ROUNDS; VELKIN_KILL_SEED repeats a run; VELKIN_KILL_DIR names
// the folder to write in). After every kill each
// file holds one whole document of the writer, no older than before the kill, with its mode;
// a write cut short leaves at most its own private temporary file beside the target, and writes
// that run to their end leave none.
#include "state_writers.h"

#include "common/decimal.h"
#include "common/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

namespace velkin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kDefaultRounds = 200;
constexpr std::uint64_t kVersionsPerRound = 1000;  // a round's child writes versions [r*1000, r*1000 + 999]

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  const auto n = text ? parseDecimalInt64(text) : std::nullopt;
  return n && *n > 0 ? static_cast<std::uint64_t>(*n) : fallback;
}

unsigned modeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The temporary files of writes to this file beside it: ".<name>.tmp-XXXXXX" (ours) and
// ".<name>.XXXXXXXX.tmp" (the backend's Python).
std::vector<std::string> temporariesOf(const std::string& path) {
  std::vector<std::string> found;
  const std::string ours = "." + baseName(path) + ".tmp-";
  const std::string python = "." + baseName(path) + ".";
  for (const auto& entry : std::filesystem::directory_iterator(dirName(path))) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(ours) || (name.starts_with(python) && name.ends_with(".tmp"))) found.push_back(entry.path().string());
  }
  return found;
}

// The parent of a process, from /proc/<pid>/stat ("pid (name) state ppid ..."); 0 when unknown.
pid_t parentOf(const std::string& pid) {
  const FileRead stat = readFile("/proc/" + pid + "/stat");
  const std::size_t close = stat.bytes.rfind(')');
  if (!stat.ok() || close == std::string::npos || close + 4 >= stat.bytes.size()) return 0;
  const std::string_view rest = std::string_view(stat.bytes).substr(close + 4);
  const auto ppid = parseDecimalInt64(rest.substr(0, rest.find(' ')));
  return ppid ? static_cast<pid_t>(*ppid) : 0;
}

// The processes a writer's child started (the backend's Python) outlive it; this process is
// their subreaper, so they become its children when the writer dies. They are killed and reaped
// before the files are looked at, as if they had died with the writer.
void killOrphans() {
  for (bool found = true; found;) {
    found = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string pid = entry.path().filename().string();
      if (!parseDecimalInt64(pid) || parentOf(pid) != ::getpid()) continue;
      const pid_t orphan = static_cast<pid_t>(*parseDecimalInt64(pid));
      ::kill(orphan, SIGKILL);
      ::waitpid(orphan, nullptr, 0);
      found = true;
    }
  }
}

// The writers' folder: under VELKIN_KILL_DIR when set, else in tmpfs where there is one (a kill
// works on the page cache alone, and without disk flushes the kills spread evenly over the
// writes), else in the temporary folder.
class KillFolder {
 public:
  KillFolder() {
    const char* chosen = std::getenv("VELKIN_KILL_DIR");
    std::string parent = chosen ? chosen : "";
    if (parent.empty()) parent = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string tmpl = joinPath(parent, "velkin-kill-XXXXXX");
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp in " + parent);
    path_ = tmpl;
  }
  ~KillFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  KillFolder(const KillFolder&) = delete;
  KillFolder& operator=(const KillFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A pipe from a child to the test: one byte per step the child has made, or a duration.
class Pipe {
 public:
  Pipe() {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void tick() {
    const char c = 1;
    if (::write(fds_[1], &c, 1) != 1) ::_exit(3);
  }
  bool wait() {
    char c = 0;
    return ::read(fds_[0], &c, 1) == 1;
  }
  void send(Clock::duration d) {
    const std::int64_t n = d.count();
    if (::write(fds_[1], &n, sizeof n) != sizeof n) ::_exit(3);
  }
  Clock::duration receive() {
    std::int64_t n = 0;
    return ::read(fds_[0], &n, sizeof n) == sizeof n ? Clock::duration(n) : Clock::duration::zero();
  }

 private:
  int fds_[2] = {-1, -1};
};

class StateFileKill : public ::testing::TestWithParam<std::size_t> {
 protected:
  const StateWriter& writer() const { return stateWriters()[GetParam()]; }
  std::string fileIn(const std::string& relative) const { return joinPath(dir.path(), relative); }

  // Each file's version; fails the test when a file is not whole, is older than `floor`, or has
  // lost its mode.
  std::map<std::string, std::uint64_t> checkFiles(const std::map<std::string, std::uint64_t>& floor,
                                                  const std::string& when) {
    std::map<std::string, std::uint64_t> versions;
    for (const auto& relative : writer().files) {
      const std::string path = fileIn(relative);
      const FileRead file = readFile(path);
      if (file.state == ReadState::missing && writer().createsFile) {
        const auto before = floor.find(relative);
        EXPECT_TRUE(before == floor.end() || before->second == 0) << relative << " is gone " << when;
        versions[relative] = 0;
        continue;
      }
      EXPECT_TRUE(file.ok()) << relative << " is gone " << when;
      const auto version = writer().versionOf(dir.path(), relative, file.bytes);
      EXPECT_TRUE(version.has_value()) << relative << " is not whole " << when << ":\n" << file.bytes;
      EXPECT_EQ(modeOf(path), writer().mode) << relative << " " << when;
      if (!version) continue;
      const auto before = floor.find(relative);
      if (before != floor.end()) {
        EXPECT_GE(*version, before->second) << relative << " went back " << when;
      }
      versions[relative] = *version;
    }
    return versions;
  }

  // The temporaries a kill left: at most one per file, private. Removed; true when there was any.
  bool sweepTemporaries(const std::string& when) {
    bool any = false;
    for (const auto& relative : writer().files) {
      const auto left = temporariesOf(fileIn(relative));
      EXPECT_LE(left.size(), 1u) << relative << " " << when;
      for (const auto& path : left) {
        EXPECT_EQ(modeOf(path) & 077, 0u) << path << " is readable by others " << when;
        ::unlink(path.c_str());
        any = true;
      }
    }
    return any;
  }

  // How long the first write of a fresh child takes (the slowest of a child's writes), from a few
  // children that report it through a pipe. Writes that run to their end leave no temporary file.
  Clock::duration timeFirstWrite() {
    constexpr int kChildren = 3;
    Clock::duration total{};
    for (int i = 1; i <= kChildren; ++i) {
      if (writer().beforeRound) writer().beforeRound(dir.path());
      Pipe report;
      const pid_t child = ::fork();
      if (child == 0) {
        const auto start = Clock::now();
        if (!writer().write(dir.path(), static_cast<std::uint64_t>(i))) ::_exit(2);
        report.send(Clock::now() - start);
        ::_exit(0);
      }
      int status = 0;
      EXPECT_EQ(::waitpid(child, &status, 0), child);
      killOrphans();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
      total += report.receive();
      checkFiles({}, "after a write that ended");
      for (const auto& relative : writer().files) {
        EXPECT_TRUE(temporariesOf(fileIn(relative)).empty()) << relative << ": a finished write left a temporary file";
      }
    }
    return total / kChildren;
  }

  KillFolder dir;
};

TEST_P(StateFileKill, EveryKillLeavesWholeFiles) {
  const std::uint64_t rounds =
      std::max<std::uint64_t>(1, envNumber("VELKIN_KILL_ROUNDS", kDefaultRounds) / writer().roundsDivisor);
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::uint64_t seed = envNumber("VELKIN_KILL_SEED", std::random_device{}());
  std::mt19937_64 random(seed);
  SCOPED_TRACE("VELKIN_KILL_SEED=" + std::to_string(seed));

  writer().prepare(dir.path());
  checkFiles({}, "as laid out");
  // Each kill lands at a random moment of one of the child's first writes: after 0 to 2 writes
  // have ended (for a writer that writes once, in its one write), within the time of one more.
  const auto oneWrite = std::chrono::duration_cast<std::chrono::microseconds>(timeFirstWrite());
  std::uniform_int_distribution<std::int64_t> delay(0, oneWrite.count());
  std::uniform_int_distribution<int> writesBefore(0, writer().repeats ? 2 : 0);

  int unchanged = 0;
  int cutShort = 0;
  for (std::uint64_t round = 1; round <= rounds && !HasFailure(); ++round) {
    if (writer().beforeRound) writer().beforeRound(dir.path());
    const auto before = checkFiles({}, "before round " + std::to_string(round));
    Pipe progress;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      progress.tick();  // started
      const std::uint64_t first = round * kVersionsPerRound;
      for (std::uint64_t v = first;; v = std::min(v + 1, first + kVersionsPerRound - 1)) {
        if (!writer().write(dir.path(), v)) ::_exit(2);
        if (!writer().repeats) ::_exit(0);
        progress.tick();  // one more write ended
      }
    }
    // The time the child takes to start counts for nothing.
    for (int steps = 1 + writesBefore(random); steps > 0; --steps) progress.wait();
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    killOrphans();
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the writer failed in round " << round;

    const std::string when = "after the kill of round " + std::to_string(round);
    if (sweepTemporaries(when)) ++cutShort;
    if (checkFiles(before, when) == before) ++unchanged;
  }
  std::printf("%s: %llu kills, %d before any write ended, %d in the middle of a write (a child's write: %lld us)\n",
              writer().name.c_str(), static_cast<unsigned long long>(rounds), unchanged, cutShort,
              static_cast<long long>(oneWrite.count()));
}

INSTANTIATE_TEST_SUITE_P(Writers, StateFileKill, ::testing::Range<std::size_t>(0, stateWriters().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return stateWriters()[info.param].name; });

}  // namespace
}  // namespace velkin
