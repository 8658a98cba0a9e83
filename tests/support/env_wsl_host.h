// This machine as the WSL host (LocalWslHost), with programs run in it given variables of the
// test's own: each run and spawn goes through `/usr/bin/env NAME=value ... <program>`, so a child
// gets its environment from the test and the test process's own environment is never changed.
#pragma once

#include "platform/wsl_host.h"

#include <map>
#include <string>

namespace velkin {

// Forwards to local_ and adds only the variables, which nothing changes after construction. run,
// spawn and homeWithoutRun use them; the other calls go through unaltered.
class EnvWslHost final : public WslHost {
 public:
  explicit EnvWslHost(std::map<std::string, std::string> env) : env_(std::move(env)) {}

  ProcessResult listDistributions(std::chrono::milliseconds limit) override { return local_.listDistributions(limit); }
  ProcessResult run(const WslCommand& cmd, std::chrono::milliseconds limit) override {
    // A copy, as cmd is const; its input and other fields pass on as they came.
    WslCommand withEnv = cmd;
    withEnv.argv = withVariables(cmd.argv);
    return local_.run(withEnv, limit);
  }
  Result<std::unique_ptr<ChildProcess>> spawn(const std::string& distro, const std::vector<std::string>& argv) override {
    return local_.spawn(distro, withVariables(argv));
  }
  // There is no argv to prefix here, so the script is not given the variables in env_.
  Result<std::unique_ptr<LaunchedProcess>> launchBash(const std::string& distro, const std::string& scriptPath,
                                                      int outputFd) override {
    return local_.launchBash(distro, scriptPath, outputFd);
  }
  std::string decodeOutput(std::string_view bytes) const override { return local_.decodeOutput(bytes); }
  // The test's HOME answers first, so this agrees with the $HOME that programs started by run and
  // spawn see. An empty HOME still counts as set; local_ is asked only when the name is absent.
  std::optional<std::string> homeWithoutRun(std::string_view distro) const override {
    const auto home = env_.find("HOME");
    return home != env_.end() ? std::optional<std::string>(home->second) : local_.homeWithoutRun(distro);
  }
  std::string sharePath(std::string_view distro, std::string_view posixPath) const override {
    return local_.sharePath(distro, posixPath);
  }
  bool shareExists(const std::string& path) const override { return local_.shareExists(path); }
  FileRead shareRead(const std::string& path) const override { return local_.shareRead(path); }
  FileSlice shareReadSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes) const override {
    return local_.shareReadSlice(path, offset, maxBytes);
  }
  Status shareWrite(const std::string& path, std::string_view bytes, unsigned mode) override {
    return local_.shareWrite(path, bytes, mode);
  }
  Status shareMakeDirs(const std::string& path) override { return local_.shareMakeDirs(path); }
  Status shareRemove(const std::string& path) override { return local_.shareRemove(path); }

 private:
  // Puts env and the assignments ahead of the command: with HOME=/tmp/h and argv {"bash", "-s"}
  // the result is /usr/bin/env HOME=/tmp/h bash -s. The order matters, as env takes the first word
  // without '=' as the program. Other variables are still inherited, since env gets no -i.
  std::vector<std::string> withVariables(const std::vector<std::string>& argv) const {
    std::vector<std::string> out = {"/usr/bin/env"};
    for (const auto& [name, value] : env_) out.push_back(name + "=" + value);
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
  }

  LocalWslHost local_;
  std::map<std::string, std::string> env_;
};

}  // namespace velkin
