/*
 * Implements WslHost on the machine the program runs on. Requests that start a program first pass
 * serves(), and only then reach the process layer; a foreign name gets the unknown-distribution
 * failure without starting anything. File requests go to the share functions, which judge the path
 * alone, so the distribution matters only when sharePath builds that path. HomeCache is guarded by
 * its own mutex.
 */
#include "platform/wsl_host.h"

#include "common/text.h"
#include "platform/wsl_paths.h"
#include "platform/wsl_share.h"

#include <cstdlib>

namespace velkin {

// Returns a copy made under the lock, so the caller holds nothing that a later remember() could
// change.
std::optional<std::string> HomeCache::find(const std::string& distro) const {
  std::lock_guard lock(mu_);
  auto it = homes_.find(distro);
  if (it == homes_.end()) return std::nullopt;
  return it->second;
}

void HomeCache::remember(const std::string& distro, const std::string& home) {
  std::lock_guard lock(mu_);
  homes_[distro] = home;
}

// Started and exited are both set so that this reads as a run that ended with status 1, not as one
// that never began or timed out.
ProcessResult unknownDistributionResult(bool mergeStderr) {
  ProcessResult r;
  r.started = true;
  r.exited = true;
  r.exitCode = 1;
  (mergeStderr ? r.out : r.err) = std::string(kNoSuchDistribution);
  return r;
}

LocalWslHost::LocalWslHost() : name_(thisDistroName()) {}
LocalWslHost::LocalWslHost(std::string distroName) : name_(std::move(distroName)) {}

bool LocalWslHost::serves(std::string_view distro) const {
  return distro.empty() || equalFoldUnicode(distro, name_);
}

// An unset HOME gives an empty string, not nullopt. detectWSLHome then skips its bash run and
// reports no home.
std::optional<std::string> LocalWslHost::homeWithoutRun(std::string_view distro) const {
  if (!serves(distro)) return std::nullopt;  // a run there fails; let it say so
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "");
}

// The limit is unused because nothing is run. The line feed gives the one-name-per-line form that
// listDistros splits.
ProcessResult LocalWslHost::listDistributions(std::chrono::milliseconds) {
  ProcessResult r;
  r.started = true;
  r.exited = true;
  r.exitCode = 0;
  r.out = name_ + "\n";
  return r;
}

ProcessResult LocalWslHost::run(const WslCommand& cmd, std::chrono::milliseconds limit) {
  if (!serves(cmd.distro)) return unknownDistributionResult(cmd.mergeStderr);
  return runProcess(ProcessSpec{cmd.argv, cmd.input, cmd.mergeStderr}, limit);
}

Result<std::unique_ptr<ChildProcess>> LocalWslHost::spawn(const std::string& distro,
                                                          const std::vector<std::string>& argv) {
  // There is no finished run to describe here, so the refusal is an Error carrying the same
  // message that run() puts in its result.
  if (!serves(distro)) return Error{std::string(kNoSuchDistribution)};
  return ChildProcess::start(argv);
}

Result<std::unique_ptr<LaunchedProcess>> LocalWslHost::launchBash(const std::string& distro,
                                                                  const std::string& scriptPath, int outputFd) {
  if (!serves(distro)) return Error{std::string(kNoSuchDistribution)};
  return LaunchedProcess::start({"bash", scriptPath}, outputFd);
}

std::string LocalWslHost::decodeOutput(std::string_view bytes) const { return cleanUTF8OutputBytes(bytes); }

// Passes name_, not thisDistroName(), so a host constructed with another name treats that one as
// local.
std::string LocalWslHost::sharePath(std::string_view distro, std::string_view posixPath) const {
  return sharePathFor(name_, distro, posixPath);
}

// The velkin:: qualifier is needed here and in the methods below: the member hides the free
// function of the same name, and an unqualified call would find the member itself.
bool LocalWslHost::shareExists(const std::string& path) const { return velkin::shareExists(path); }

FileRead LocalWslHost::shareRead(const std::string& path) const { return velkin::shareRead(path); }

FileSlice LocalWslHost::shareReadSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes) const {
  return velkin::shareReadSlice(path, offset, maxBytes);
}

Status LocalWslHost::shareWrite(const std::string& path, std::string_view bytes, unsigned mode) {
  return velkin::shareWrite(path, bytes, mode);
}

Status LocalWslHost::shareMakeDirs(const std::string& path) { return velkin::shareMakeDirs(path); }

Status LocalWslHost::shareRemove(const std::string& path) { return velkin::shareRemove(path); }

}  // namespace velkin
