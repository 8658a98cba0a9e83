// File reading and whole-or-nothing writing.
//
// State files are written to a unique temporary file in the same folder (mkstemp), flushed, and
// renamed over the target, so a reader sees the old bytes or the new ones, never a mixture.
// A read-modify-write of one file runs under that file's lock (lockFile): the table of per-path
// mutexes is process-wide and only grows.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace velkin {

enum class ReadState { ok, missing, failed };

struct FileRead {
  ReadState state = ReadState::failed;
  std::string bytes;
  std::string error;  // for failed
  bool ok() const { return state == ReadState::ok; }
};

FileRead readFile(const std::string& path);

// A bounded read of part of a file (one open, closed on every path): at most maxBytes from byte
// `offset`; a negative offset counts back from the end, and one reaching before the start reads
// from the start. `start` is where the read began.
struct FileSlice : FileRead {
  std::uint64_t start = 0;
};
FileSlice readFileSlice(const std::string& path, std::int64_t offset, std::size_t maxBytes);

// Writes bytes whole or not at all, with the given mode (applied to the new file).
Status writeFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// A descriptor that is closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Opens path for appending (O_APPEND, close-on-exec), creating it with the mode.
Result<UniqueFd> openForAppend(const std::string& path, unsigned mode = 0600);
// Writes every byte (short writes and interruptions retried).
Status writeAllToFd(int fd, std::string_view bytes);
// Opens, appends in one write, closes.
Status appendFile(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// The lock for read-modify-write cycles of one file (by its path as given).
std::unique_lock<std::mutex> lockFile(const std::string& path);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);

// Removes a file; one that is not there is no error.
Status removeFile(const std::string& path);

// Where to keep what a file held before it is replaced because it could not be decoded:
// "<path>.damaged", or "<path>.damaged-2", "-3", ... the first name `taken` says is free; an
// error after 100 names.
Result<std::string> damagedCopyName(const std::string& path, const std::function<bool(const std::string&)>& taken);

// The bytes of an undecodable file written whole to its damaged-copy name (mode 0600) on this
// machine. Returns the copy's path; the caller replaces the file only when this succeeded.
Result<std::string> setAsideDamagedLocalFile(const std::string& path, std::string_view bytes);

// mkdir -p with the given mode for the folders it creates.
Status makeDirs(const std::string& path, unsigned mode = 0700);

// "a/b" from ("a", "b"); no doubled separators.
std::string joinPath(const std::string& dir, const std::string& name);
std::string baseName(const std::string& path);
std::string dirName(const std::string& path);

}  // namespace velkin
