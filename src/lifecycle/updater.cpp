/*
 * Carries an update from a manifest location to a started installer. manifestURL picks the
 * location, CheckUpdate reads and compares the manifest, DownloadUpdate streams the installer
 * named in that result to disk while hashing it, and InstallUpdate hands the file to a shell
 * script that outlives this process. The stages share no state: each takes what it needs as
 * arguments and returns failure as a value. Remote and local installers pass through the same two
 * callbacks, so the size limit and the checksum test apply to both.
 */
#include "lifecycle/updater.h"

#include "common/error_text.h"
#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "common/tokens.h"
#include "lifecycle/update_fetch.h"
#include "platform/instance_lock.h"
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace velkin {

namespace {

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Receives the installer's bytes into a new file and its digest; removes the file unless kept.
class InstallerFile {
 public:
  explicit InstallerFile(std::string path) : path_(std::move(path)) {}
  // The early returns of DownloadUpdate rely on this to clear a partial or rejected file. The
  // descriptor is closed first.
  ~InstallerFile() {
    fd_.reset();
    if (!kept_) (void)removeFile(path_);
  }
  Status open() {
    // O_EXCL makes an existing name an error instead of writing into that file. Mode 0700 lets
    // only the owner read, write or run it.
    fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
    if (!fd_) return Error{errnoText("创建安装包文件失败")};
    return {};
  }
  Status write(std::string_view piece) {
    hash_.update(piece);
    return writeAllToFd(fd_.get(), piece);
  }
  Status close() {
    // Syncing first brings delayed disk errors out here, before the download can count as good.
    // release() gives up the descriptor, so the destructor does not close the same number twice.
    if (::fsync(fd_.get()) != 0) return Error{errnoText("写安装包失败")};
    if (::close(fd_.release()) != 0) return Error{errnoText("写安装包失败")};
    return {};
  }
  std::string digestHex() { return hexEncode(hash_.finish()); }
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  UniqueFd fd_;
  Sha256Stream hash_;
  bool kept_ = false;
};

// Streams a local file through the same pieces as a download.
Status streamLocalFile(const std::string& path, const std::function<void(std::int64_t)>& onHead,
                       const std::function<bool(std::string_view)>& onChunk) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Error{errnoText("打开安装包失败 " + path)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error{"安装包不是文件：" + path};
  // The size is reported before any bytes, so the caller can refuse a file that is too large at
  // its first piece.
  onHead(static_cast<std::int64_t>(st.st_size));
  std::string buf(kDownloadChunkBytes, '\0');
  while (true) {
    std::size_t filled = 0;
    // read may return less than was asked for, so the buffer is filled before it is passed on. A
    // file of 300000 bytes gives pieces of 262144 and 37856, and the short one ends the loop. A
    // file of exactly 262144 gives one piece, and the next round ends with nothing filled.
    while (filled < buf.size()) {
      const ssize_t n = ::read(fd.get(), buf.data() + filled, buf.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error{errnoText("读取安装包失败")};
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    if (filled == 0) return {};
    if (!onChunk(std::string_view(buf.data(), filled))) return Error{kTransferCancelled};
    if (filled < buf.size()) return {};
  }
}

}  // namespace

std::string updateDownloadFolder(const std::string& appDataDir) { return joinPath(appDataDir, "updates"); }

void removeUpdateDownloads(const std::string& folder, const std::string& keep) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    if (std::string_view(entry->d_name).starts_with(kUpdateDownloadPrefix)) found.emplace_back(entry->d_name);
  }
  closedir(dir);
  // Names are collected first and removed after closedir, so the folder does not change while it
  // is being read.
  for (const std::string& name : found) {
    const std::string path = joinPath(folder, name);
    // The comparison is on text, so `keep` must be spelled just as joinPath builds it from this
    // folder.
    if (path != keep) (void)removeFile(path);
  }
}

std::string manifestURL(const std::string& override, const std::string& executablePath, const std::string& appDataDir) {
  const std::string chosen = trimmed(override);
  // An override is not tested for existence: a wrong one shows up as a fetch error and does not
  // fall back to the other places.
  if (!chosen.empty()) return chosen;
  if (!executablePath.empty()) {
    const std::string beside = joinPath(dirName(executablePath), kManifestFileName);
    if (fileExists(beside)) return beside;
  }
  if (!appDataDir.empty()) {
    const std::string inAppData = joinPath(appDataDir, kManifestFileName);
    if (fileExists(inAppData)) return inAppData;
  }
  return "";
}

Result<std::string> fetchManifest(const std::string& location) {
  if (location.starts_with("http://") || location.starts_with("https://")) {
    if (!isAllowedRemoteUpdateURL(location)) return Error{"拒绝明文 HTTP 更新源（远端必须使用 HTTPS）"};
    return fetchRemoteBytes(location, kManifestFetchLimit, kManifestByteCap);
  }
  FileSlice read = readFileSlice(cleanWinPath(location), 0, kManifestByteCap);
  if (!read.ok()) return Error{read.state == ReadState::missing ? "找不到 manifest：" + location : read.error};
  return std::move(read.bytes);
}

UpdateStatus CheckUpdate(const std::string& currentVersion, const std::string& source) {
  UpdateStatus status;
  status.current = currentVersion;
  status.source = source;
  // With no source there is neither an error nor a checked manifest; UpdateState::finishCheck
  // turns this into "unconfigured".
  if (source.empty()) return status;
  Result<std::string> bytes = fetchManifest(source);
  if (!bytes.ok()) {
    status.error = shortErr(bytes.error());
    return status;
  }
  Result<UpdateManifest> manifest = decodeManifest(*bytes);
  if (!manifest.ok()) {
    status.error = manifest.error();
    return status;
  }
  status.checked = true;
  status.latest = manifest->version;
  status.notes = manifest->notes;
  status.url = manifest->url;
  status.sha256 = manifest->sha256;
  status.size = manifest->size;
  status.mandatory = manifest->mandatory;
  // Parts compare as numbers, so 1.10 is newer than 1.9. An equal or older manifest version is not
  // offered.
  status.available = versionCompare(manifest->version, currentVersion) > 0;
  return status;
}

Result<std::string> DownloadUpdate(const DownloadTarget& target, const UpdateStatus& manifest) {
  if (manifest.url.empty()) return Error{"manifest 里没有下载地址"};
  // The address and checksum are tested before the folder is touched, so a bad manifest does not
  // cost an earlier download its file.
  const std::string expected = trimmed(manifest.sha256);
  if (!isValidSHA256Hex(expected)) return Error{"manifest 缺少有效的 64 位 SHA256 校验值"};
  const bool remote = manifest.url.starts_with("http://") || manifest.url.starts_with("https://");
  if (remote && !isAllowedRemoteUpdateURL(manifest.url)) {
    return Error{"拒绝通过明文 HTTP 下载安装包（远端必须使用 HTTPS）"};
  }

  if (Status made = makeDirs(target.folder, 0700); !made.ok()) return Error{"创建下载目录失败：" + made.error()};
  ::chmod(target.folder.c_str(), 0700);
  // This has to come before the new file is created, whose name carries the same prefix and would
  // be removed too.
  removeUpdateDownloads(target.folder);
  InstallerFile file(joinPath(target.folder, kUpdateDownloadPrefix + std::to_string(target.nanos)));
  if (Status opened = file.open(); !opened.ok()) return Error{opened.error()};
  // A stop that came before the file was there did not see it: the file goes with this return.
  if (target.keepGoing && !target.keepGoing()) return Error{kTransferCancelled};

  const DownloadAllowance allowance = downloadAllowance(manifest.size, target.ceiling);
  // Stays -1 until onHead reports a length, so an unknown length passes the first size test in
  // onChunk and only the running total limits it.
  std::int64_t expectedSize = -1;
  std::int64_t done = 0;
  Status stopped;
  const auto onHead = [&](std::int64_t size) { expectedSize = size; };
  const auto onChunk = [&](std::string_view piece) {
    // Tested before writing, so the file never grows past the allowance: with 1000 bytes allowed
    // and 900 done, a piece of 101 is refused whole. A reported length above the allowance already
    // fails at the first piece.
    if (expectedSize > allowance.bytes || done + static_cast<std::int64_t>(piece.size()) > allowance.bytes) {
      stopped = Error{allowance.exceeded};
      return false;
    }
    if (Status st = file.write(piece); !st.ok()) {
      stopped = Error{"写安装包失败：" + st.error()};
      return false;
    }
    done += static_cast<std::int64_t>(piece.size());
    return target.progress(done, expectedSize) && (!target.keepGoing || target.keepGoing());
  };
  Status fetched = remote ? streamRemote(manifest.url, kDownloadLimit, kDownloadChunkBytes,
                                         StreamHandlers{onHead, onChunk, target.keepGoing})
                          : streamLocalFile(cleanWinPath(manifest.url), onHead, onChunk);
  // Read before `fetched`: when onChunk refuses a piece, streamLocalFile reports only a cancelled
  // transfer, while `stopped` holds the real reason.
  if (!stopped.ok()) return Error{stopped.error()};
  if (!fetched.ok()) {
    if (remote && fetched.error().starts_with("HTTP ")) return Error{"下载失败：" + fetched.error()};
    return Error{fetched.error()};
  }
  if (Status closed = file.close(); !closed.ok()) return Error{closed.error()};
  const std::string actual = file.digestHex();
  // The manifest may give its digits in upper case, so both sides are folded before they are
  // compared.
  if (toLowerASCII(actual) != toLowerASCII(expected)) return Error{checksumMismatchText(expected, actual)};
  // Reached only after the checksum matched; on any earlier return the destructor deletes the
  // file.
  file.keep();
  return file.path();
}

Status InstallUpdate(const std::string& installer, const InstallPlan& plan) {
  if (!fileExists(installer)) return Error{"安装包不存在"};
  const std::string script = joinPath(plan.appDataDir, "apply-update.sh");
  const std::string text = applyUpdateScript(ApplyScriptInputs{.installer = installer,
                                                               .logPath = joinPath(plan.appDataDir, "update-install.log"),
                                                               .program = plan.program,
                                                               .script = script,
                                                               .lockFile = instanceLockPath(plan.appDataDir)});
  // Mode 0600 is enough because sh is given the script as an argument and only reads it.
  if (Status written = writeFileAtomic(script, text, 0600); !written.ok()) {
    return Error{"写更新脚本失败：" + written.error()};
  }
  // Success means only that sh was started. The script waits for this process to let go of its
  // instance lock before it runs the installer.
  if (Status started = startOutliving({"sh", script}, plan.appDataDir); !started.ok()) return started;
  logf("update: 已排队，脚本 {}", script);
  return {};
}

}  // namespace velkin
