/*
 * Answers WslHost calls from scripted data held in memory. Files live in one map keyed by the UNC
 * form of distribution and path, so addFile, sharePath and the share calls meet on the same key.
 * Runs, spawns and launches are logged before they are answered, so failed ones show up too. mu_
 * guards the logs, files and scripted errors, while homes, onRun and runLocally are read without
 * it and must be set before use.
 */
#include "support/fake_wsl_host.h"

#include "common/text.h"
#include "platform/wsl_paths.h"

#include <algorithm>

namespace velkin {

// Sets started and exited whatever the exit code, so a failing command still reads as one that ran
// to its end.
ProcessResult finishedRun(std::string out, int exitCode, std::string err) {
  ProcessResult r;
  r.started = true;
  r.exited = true;
  r.exitCode = exitCode;
  r.out = std::move(out);
  r.err = std::move(err);
  return r;
}

std::string utf16le(std::string_view utf8, bool withMark) {
  std::string out = withMark ? std::string("\xFF\xFE") : std::string();
  // Low byte first: 'U' (0x55) becomes 55 00.
  auto put = [&](char16_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  // decodeRune moves i past the character it reads, so the loop has no step of its own.
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = decodeRune(utf8, i);
    if (c >= 0x10000) {
      // Above U+FFFF a character takes a surrogate pair. U+1F600 leaves 0xF600: the upper bits,
      // 0x3D, give D83D and the low ten, 0x200, give DE00, so the bytes are 3D D8 00 DE.
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
  return out;
}

void FakeWslHost::setListing(std::string bytes, int exitCode, std::string errBytes) {
  setListingResult(finishedRun(std::move(bytes), exitCode, std::move(errBytes)));
}

void FakeWslHost::setListingResult(ProcessResult result) {
  std::lock_guard lock(mu_);
  listing_ = std::move(result);
}

void FakeWslHost::addFile(std::string_view distro, std::string_view posixPath, std::string content) {
  std::lock_guard lock(mu_);
  files_[uncPath(distro, posixPath)] = std::move(content);
}

// Adds only an error: shareExists looks in files_ alone, so call addFile as well for a file that
// should exist.
void FakeWslHost::failReads(std::string_view distro, std::string_view posixPath, std::string error) {
  std::lock_guard lock(mu_);
  readErrors_[uncPath(distro, posixPath)] = std::move(error);
}

void FakeWslHost::failWrites(std::string_view distro, std::string_view posixPath, std::string error) {
  std::lock_guard lock(mu_);
  writeErrors_[uncPath(distro, posixPath)] = std::move(error);
}

std::optional<std::string> FakeWslHost::content(std::string_view distro, std::string_view posixPath) const {
  std::lock_guard lock(mu_);
  const auto it = files_.find(uncPath(distro, posixPath));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

int FakeWslHost::listCalls() const {
  std::lock_guard lock(mu_);
  return listCalls_;
}

std::vector<WslCommand> FakeWslHost::runs() const {
  std::lock_guard lock(mu_);
  return runs_;
}

std::vector<std::string> FakeWslHost::spawnedDistros() const {
  std::lock_guard lock(mu_);
  return spawned_;
}

ProcessResult FakeWslHost::listDistributions(std::chrono::milliseconds) {
  std::lock_guard lock(mu_);
  ++listCalls_;
  return listing_;
}

std::optional<std::string> FakeWslHost::homeOf(std::string_view distro) const {
  for (const auto& [name, home] : homes) {
    if (equalFoldUnicode(name, distro)) return home;
  }
  return std::nullopt;
}

ProcessResult FakeWslHost::run(const WslCommand& cmd, std::chrono::milliseconds limit) {
  {
    // The lock ends with this block, so onRun may call back into the fake and a long local run
    // does not block other threads.
    std::lock_guard lock(mu_);
    runs_.push_back(cmd);
  }
  if (onRun) return onRun(cmd);
  // Checked before runLocally, so a command whose input mentions $HOME anywhere is answered from
  // homes and not run on this machine.
  if (cmd.input.find("$HOME") != std::string::npos) {
    if (auto home = homeOf(cmd.distro)) return finishedRun(*home);
    return unknownDistributionResult(cmd.mergeStderr);
  }
  if (runLocally) return runProcess(ProcessSpec{cmd.argv, cmd.input, cmd.mergeStderr}, limit);
  return unknownDistributionResult(cmd.mergeStderr);
}

Result<std::unique_ptr<ChildProcess>> FakeWslHost::spawn(const std::string& distro,
                                                         const std::vector<std::string>& argv) {
  {
    std::lock_guard lock(mu_);
    spawned_.push_back(distro);
  }
  if (!runLocally) return Error{std::string(kNoSuchDistribution)};
  return ChildProcess::start(argv);
}

std::vector<std::pair<std::string, std::string>> FakeWslHost::launches() const {
  std::lock_guard lock(mu_);
  return launches_;
}

Result<std::unique_ptr<LaunchedProcess>> FakeWslHost::launchBash(const std::string& distro,
                                                                 const std::string& scriptPath, int outputFd) {
  {
    std::lock_guard lock(mu_);
    launches_.emplace_back(distro, scriptPath);
  }
  // The distribution is only logged; scriptPath must name a script on this machine.
  if (!runLocally) return Error{std::string(kNoSuchDistribution)};
  return LaunchedProcess::start({"bash", scriptPath}, outputFd);
}

std::string FakeWslHost::decodeOutput(std::string_view bytes) const { return cleanWSLOutputBytes(bytes); }

std::string FakeWslHost::sharePath(std::string_view distro, std::string_view posixPath) const {
  return uncPath(distro, posixPath);
}

bool FakeWslHost::shareExists(const std::string& path) const {
  std::lock_guard lock(mu_);
  return files_.count(path) > 0;
}

FileRead FakeWslHost::shareRead(const std::string& path) const {
  std::lock_guard lock(mu_);
  FileRead r;
  // Scripted errors come before the lookup, so they also apply to a file that was never added or
  // has been removed.
  if (auto failure = readErrors_.find(path); failure != readErrors_.end()) {
    r.state = ReadState::failed;
    r.error = failure->second;
    return r;
  }
  auto it = files_.find(path);
  if (it == files_.end()) {
    r.state = ReadState::missing;
    r.error = "open " + path + ": no such file";
    return r;
  }
  r.state = ReadState::ok;
  r.bytes = it->second;
  return r;
}

FileSlice FakeWslHost::shareReadSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes) const {
  // shareRead takes mu_ itself, so the lock must not be held here.
  const FileRead whole = shareRead(path);
  FileSlice r;
  static_cast<FileRead&>(r) = whole;
  if (!whole.ok()) return r;
  const auto size = static_cast<std::int64_t>(whole.bytes.size());
  // A negative offset counts back from the end, and the clamp keeps substr in range. With 10
  // bytes, -4 starts at 6, -20 at 0, and 50 at 10 with no bytes.
  const std::int64_t start = std::clamp<std::int64_t>(offset < 0 ? size + offset : offset, 0, size);
  r.start = static_cast<std::uint64_t>(start);
  r.bytes = whole.bytes.substr(static_cast<std::size_t>(start), maxBytes);
  return r;
}

Status FakeWslHost::shareWrite(const std::string& path, std::string_view bytes, unsigned) {
  std::lock_guard lock(mu_);
  if (auto failure = writeErrors_.find(path); failure != writeErrors_.end()) return Error{failure->second};
  files_[path] = std::string(bytes);
  return {};
}

Status FakeWslHost::shareMakeDirs(const std::string&) { return {}; }

Status FakeWslHost::shareRemove(const std::string& path) {
  std::lock_guard lock(mu_);
  // Removing an absent path also succeeds.
  files_.erase(path);
  return {};
}

}  // namespace velkin
