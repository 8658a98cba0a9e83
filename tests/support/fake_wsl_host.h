// A scripted WslHost for tests: the listing wsl.exe prints (raw bytes, UTF-16LE included), the
// home of each distribution, the files on the share, and how runs are answered.
//
//   FakeWslHost wsl;
//   wsl.setListing(utf16le("Ubuntu\r\nDebian\r\n"));
//   wsl.homes["Ubuntu"] = "/home/ann";
//   wsl.addFile("Ubuntu", "/root/velkin-v051/MANIFEST.json");
//
// Output is decoded as wsl.exe output (cleanWSLOutputBytes). The share names a file by its UNC
// form. Runs: `onRun` answers when set; otherwise the home query (a bash script printing $HOME)
// is answered from `homes` (names compared without regard to case), and any other command runs on
// this machine when `runLocally` is set, or fails as for an unknown distribution. Spawns and
// launches run on this machine when `runLocally` is set. Safe to use from several threads.
#pragma once

#include "platform/wsl_host.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velkin {

class FakeWslHost final : public WslHost {
 public:
  FakeWslHost() = default;

  // The listing: output bytes and exit status (or a time-out / a start failure).
  void setListing(std::string bytes, int exitCode = 0, std::string errBytes = "");
  void setListingResult(ProcessResult result);
  void addFile(std::string_view distro, std::string_view posixPath, std::string content = "");
  // Reads of this file fail with the error (the file exists but cannot be read); writes still
  // succeed and change its content.
  void failReads(std::string_view distro, std::string_view posixPath, std::string error);
  // Writes of this file fail with the error and leave its content as it was (CI runs as root,
  // so a file's mode cannot make a real write fail).
  void failWrites(std::string_view distro, std::string_view posixPath, std::string error);
  // What the fake holds for a file, whatever its reads are scripted to do.
  std::optional<std::string> content(std::string_view distro, std::string_view posixPath) const;

  // Set these before the host is used.
  std::map<std::string, std::string> homes;
  std::function<ProcessResult(const WslCommand&)> onRun;
  bool runLocally = false;

  // What the host was asked to do.
  int listCalls() const;
  std::vector<WslCommand> runs() const;
  std::vector<std::string> spawnedDistros() const;
  // The scripts launched so far (distribution and script path).
  std::vector<std::pair<std::string, std::string>> launches() const;

  ProcessResult listDistributions(std::chrono::milliseconds limit) override;
  ProcessResult run(const WslCommand& cmd, std::chrono::milliseconds limit) override;
  Result<std::unique_ptr<ChildProcess>> spawn(const std::string& distro,
                                              const std::vector<std::string>& argv) override;
  Result<std::unique_ptr<LaunchedProcess>> launchBash(const std::string& distro, const std::string& scriptPath,
                                                      int outputFd) override;
  std::string decodeOutput(std::string_view bytes) const override;
  std::string sharePath(std::string_view distro, std::string_view posixPath) const override;
  bool shareExists(const std::string& path) const override;
  FileRead shareRead(const std::string& path) const override;
  FileSlice shareReadSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes) const override;
  Status shareWrite(const std::string& path, std::string_view bytes, unsigned mode) override;
  // Folders are not kept: every folder exists.
  Status shareMakeDirs(const std::string& path) override;
  Status shareRemove(const std::string& path) override;

 private:
  std::optional<std::string> homeOf(std::string_view distro) const;

  mutable std::mutex mu_;
  ProcessResult listing_;
  std::map<std::string, std::string> files_;  // UNC path -> content
  std::map<std::string, std::string> readErrors_;  // UNC path -> error
  std::map<std::string, std::string> writeErrors_;  // UNC path -> error
  int listCalls_ = 0;
  std::vector<WslCommand> runs_;
  std::vector<std::string> spawned_;
  std::vector<std::pair<std::string, std::string>> launches_;
};

// Text as UTF-16LE bytes with the FF FE mark, as wsl.exe prints it (for scripted listings).
std::string utf16le(std::string_view utf8, bool withMark = false);

// A finished run with the given output.
ProcessResult finishedRun(std::string out, int exitCode = 0, std::string err = "");

}  // namespace velkin
