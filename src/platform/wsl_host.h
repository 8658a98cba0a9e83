// The WSL distributions as the rest of the program reaches them: list them, run a program inside
// one (bash scripts, the backend's Python), keep one running (the Python sidecar), and reach its
// files through the file share.
//
// LocalWslHost is this machine: its one distribution is the machine itself (thisDistroName(),
// names compared without regard to case), programs run here directly, and a path inside it is
// the path itself. A run in any other distribution fails as wsl.exe does for an unknown name.
// FakeWslHost (tests/support/fake_wsl_host.h) scripts all of it for tests.
#pragma once

#include "common/files.h"
#include "common/result.h"
#include "platform/process.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// What wsl.exe answers for a distribution it does not have.
inline constexpr std::string_view kNoSuchDistribution = "There is no distribution with the supplied name.";

// One program run inside a distribution: wsl.exe -d <distro> -- <argv...>.
struct WslCommand {
  std::string distro;             // empty: the default distribution
  std::vector<std::string> argv;  // the program inside the distribution and its arguments
  std::string input;              // standard input, closed after it
  bool mergeStderr = false;       // standard error collected with standard output
};

// Homes of distributions found so far (distribution name -> home); only successful answers are
// kept, for the life of the process.
class HomeCache {
 public:
  std::optional<std::string> find(const std::string& distro) const;
  void remember(const std::string& distro, const std::string& home);

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> homes_;
};

class WslHost {
 public:
  virtual ~WslHost() = default;

  // What `wsl.exe -l -q` prints and how it ended (raw bytes; decode with decodeOutput).
  virtual ProcessResult listDistributions(std::chrono::milliseconds limit) = 0;
  // Runs a program inside a distribution to its end, under a total time limit.
  virtual ProcessResult run(const WslCommand& cmd, std::chrono::milliseconds limit) = 0;
  // Starts a long-running program inside a distribution (standard error discarded).
  virtual Result<std::unique_ptr<ChildProcess>> spawn(const std::string& distro,
                                                      const std::vector<std::string>& argv) = 0;
  // Starts `bash <scriptPath>` inside a distribution and leaves it running: its own process
  // group, standard input from the null device, standard output and error on outputFd.
  virtual Result<std::unique_ptr<LaunchedProcess>> launchBash(const std::string& distro,
                                                              const std::string& scriptPath, int outputFd) = 0;
  // Decodes what a program run through this host printed.
  virtual std::string decodeOutput(std::string_view bytes) const = 0;

  // The file share: the path under which a path inside a distribution is reached, and access.
  virtual std::string sharePath(std::string_view distro, std::string_view posixPath) const = 0;
  virtual bool shareExists(const std::string& path) const = 0;
  virtual FileRead shareRead(const std::string& path) const = 0;
  // A bounded read of part of a file (readFileSlice of common/files.h).
  virtual FileSlice shareReadSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes) const = 0;
  virtual Status shareWrite(const std::string& path, std::string_view bytes, unsigned mode = 0600) = 0;
  // Creates a folder on the share, with its parents, owner-only (0700).
  virtual Status shareMakeDirs(const std::string& path) = 0;
  // Removes a file on the share; one that is not there is no error.
  virtual Status shareRemove(const std::string& path) = 0;

  // The home folder of a distribution where the host knows it without running anything there
  // (what `printf %s "$HOME"` would print); nothing where a run is needed to learn it.
  virtual std::optional<std::string> homeWithoutRun(std::string_view) const { return std::nullopt; }

  HomeCache& homes() { return homes_; }

 private:
  HomeCache homes_;
};

class LocalWslHost final : public WslHost {
 public:
  LocalWslHost();
  // The one distribution this host serves (for tests: any name).
  explicit LocalWslHost(std::string distroName);

  const std::string& distroName() const { return name_; }
  // Empty (the default distribution) or this machine's name in any letter case.
  bool serves(std::string_view distro) const;

  ProcessResult listDistributions(std::chrono::milliseconds limit) override;
  ProcessResult run(const WslCommand& cmd, std::chrono::milliseconds limit) override;
  Result<std::unique_ptr<ChildProcess>> spawn(const std::string& distro,
                                              const std::vector<std::string>& argv) override;
  Result<std::unique_ptr<LaunchedProcess>> launchBash(const std::string& distro, const std::string& scriptPath,
                                                      int outputFd) override;
  std::string decodeOutput(std::string_view bytes) const override;
  // A bash run here inherits this process's environment: its $HOME is ours.
  std::optional<std::string> homeWithoutRun(std::string_view distro) const override;
  std::string sharePath(std::string_view distro, std::string_view posixPath) const override;
  bool shareExists(const std::string& path) const override;
  FileRead shareRead(const std::string& path) const override;
  FileSlice shareReadSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes) const override;
  Status shareWrite(const std::string& path, std::string_view bytes, unsigned mode) override;
  Status shareMakeDirs(const std::string& path) override;
  Status shareRemove(const std::string& path) override;

 private:
  std::string name_;
};

// A finished run that failed as wsl.exe does for an unknown distribution (exit status 1, the
// message on standard error, or on standard output when the two are merged).
ProcessResult unknownDistributionResult(bool mergeStderr);

}  // namespace velkin
