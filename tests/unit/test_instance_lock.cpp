// One desktop per app-data folder: the instance name, the lock, and the takeover by the install
// and uninstall modes, which ends only a copy of this program that holds this folder's lock.
#include "common/files.h"
#include "common/text.h"
#include "platform/instance_lock.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

TEST(InstanceName, DefaultFolderKeepsThePlainName) {
  struct Case {
    const char* appDir;
    const char* userProfile;
    const char* want;
  };
  const Case cases[] = {
      {R"(C:\Users\Ann\AppData\Local\velkin)", R"(C:\Users\Ann)", R"(Local\velkin-desktop-singleton-v1)"},
      {R"(c:\users\ann\appdata\local\VELKIN\)", R"( C:\Users\Ann )", R"(Local\velkin-desktop-singleton-v1)"},
      {R"(C:/Users/Ann/AppData/Local/x/../velkin)", R"(C:\Users\Ann)", R"(Local\velkin-desktop-singleton-v1)"},
      {R"(D:\Velkin-Data)", R"(C:\Users\Ann)", R"(Local\velkin-desktop-singleton-v1-cb1f49af1315)"},
      {R"(D:\velkin-data\.)", "", R"(Local\velkin-desktop-singleton-v1-cb1f49af1315)"},
      {"/home/ann/.local/share/velkin", "", R"(Local\velkin-desktop-singleton-v1-2ce7166b19ad)"},
      {"/home/ann/.local/share//velkin/", "  ", R"(Local\velkin-desktop-singleton-v1-2ce7166b19ad)"},
  };
  for (const auto& c : cases) EXPECT_EQ(singletonMutexName(c.appDir, c.userProfile), c.want) << c.appDir;
}

TEST(InstanceLock, OneHolderPerFolderAndChildrenNeverInheritIt) {
  TempDir dir;
  const std::string app = joinPath(dir.path(), "velkin");
  InstanceLock first(app);
  ASSERT_TRUE(first.acquireSingleton(""));
  EXPECT_TRUE(first.held());
  EXPECT_EQ(trimmed(readFile(first.lockPath()).bytes), std::to_string(::getpid()));

  InstanceLock second(app);
  EXPECT_FALSE(second.acquireSingleton(""));
  InstanceLock otherFolder(joinPath(dir.path(), "other"));
  EXPECT_TRUE(otherFolder.acquireSingleton(""));

  const ProcessResult r = runProcess(ProcessSpec{{"sh", "-c", "ls -l /proc/$$/fd"}, "", false}, 5s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.out.find("instance.lock"), std::string::npos) << r.out;

  first.releaseSingleton();
  EXPECT_TRUE(second.acquireSingleton(""));
}

// A copy of this program (a fork of the test) that holds the folder's lock until it is killed.
// `recordPid` replaces the pid it writes into the lock file, when not 0.
pid_t holdLockInChild(const std::string& app, pid_t recordPid = 0) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    InstanceLock lock(app);
    if (!lock.tryAcquire()) ::_exit(2);
    if (recordPid != 0) {
      // Rewritten through another descriptor: the lock belongs to the first one and stays.
      const std::string text = std::to_string(recordPid) + "\n";
      const int fd = ::open(lock.lockPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
      ::close(fd);
    }
    if (::write(ready[1], "x", 1) != 1) ::_exit(5);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  EXPECT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  return pid;
}

TEST(InstanceLock, InstallModeEndsTheHolderOfThisFolder) {
  TempDir dir;
  const std::string app = joinPath(dir.path(), "velkin");
  const pid_t holder = holdLockInChild(app);
  InstanceLock lock(app);
  EXPECT_FALSE(lock.acquireSingleton(""));   // a plain start leaves it alone
  EXPECT_EQ(::kill(holder, 0), 0);
  EXPECT_TRUE(lock.acquireSingleton("install"));
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// The installer of an update is another build of the program (a downloaded file), so what it
// ends is told by the lock, not by the program file: here the holder is a shell that took the
// folder's lock, wrote its pid and became `sleep`.
TEST(InstanceLock, InstallModeEndsAHolderThatRunsAnotherProgram) {
  TempDir dir;
  const std::string app = joinPath(dir.path(), "velkin");
  ASSERT_TRUE(makeDirs(app).ok());
  const std::string lockFile = instanceLockPath(app);
  auto holder = ChildProcess::start(
      {"sh", "-c", "exec 9<>\"$1\"; flock -x 9; echo $$ > \"$1\"; exec sleep 120", "holder", lockFile});
  ASSERT_TRUE(holder.ok()) << holder.error();
  const pid_t pid = holder.value()->pid();
  ASSERT_TRUE(waitFor([&] { return lockHolderPid(lockFile) == pid; }, 20s));

  InstanceLock lock(app);
  EXPECT_FALSE(lock.acquireSingleton(""));  // a plain start leaves it alone
  EXPECT_TRUE(lock.acquireSingleton("install"));
  EXPECT_TRUE(holder.value()->waitExit(std::chrono::steady_clock::now() + 20s));
  EXPECT_EQ(trimmed(readFile(lockFile).bytes), std::to_string(::getpid()));
}

// An install (the setup's own, or an update's installer) ends the holder and waits until the
// folder is free, so the program it starts next is not turned away.
TEST(InstanceLock, EndingTheHolderWaitsUntilTheFolderIsFree) {
  TempDir dir;
  const std::string app = joinPath(dir.path(), "velkin");
  InstanceLock lock(app);
  EXPECT_FALSE(lock.endHolder());  // nobody holds it
  EXPECT_TRUE(lock.waitUntilFree(0ms));
  const pid_t holder = holdLockInChild(app);
  EXPECT_FALSE(lock.waitUntilFree(0ms));
  EXPECT_TRUE(lock.endHolder());
  EXPECT_TRUE(lock.waitUntilFree(20s));
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(lock.tryAcquire());
  EXPECT_FALSE(lock.endHolder());  // never this process
}

TEST(InstanceLock, TakeoverNeverSignalsAnotherProgram) {
  TempDir dir;
  const std::string app = joinPath(dir.path(), "velkin");
  auto bystander = ChildProcess::start({"sleep", "30"});
  ASSERT_TRUE(bystander.ok());
  const pid_t holder = holdLockInChild(app, bystander.value()->pid());
  EXPECT_EQ(lockHolderPid(instanceLockPath(app)), 0);  // the pid the file names does not hold it

  InstanceLock lock(app);
  EXPECT_FALSE(lock.acquireSingleton("uninstall"));
  EXPECT_FALSE(bystander.value()->waitExit(std::chrono::steady_clock::now()));  // still running
  EXPECT_EQ(::kill(holder, 0), 0);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  for (const std::string& text : std::vector<std::string>{"not a pid", "", "1", std::to_string(::getpid())}) {
    ASSERT_TRUE(writeFileAtomic(instanceLockPath(app), text).ok());
    EXPECT_EQ(lockHolderPid(instanceLockPath(app)), 0) << text;
  }
}

}  // namespace
}  // namespace velkin
