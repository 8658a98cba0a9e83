/*
 * Reads the end of a regular file: the size from fstat fixes the start, and pread fills a buffer
 * from there. The state stays failed until the read is finished, so the early returns after the
 * open only need to set the error.
 */
#include "common/file_tail.h"

#include "common/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkin {

FileTail readFileTail(const std::string& path, std::size_t maxBytes) {
  FileTail tail;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    tail.state = FileTail::State::cannotOpen;
    tail.error = std::strerror(errno);
    return tail;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    tail.error = S_ISDIR(st.st_mode) ? "is a directory" : std::strerror(errno);
    return tail;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  off_t start = 0;
  if (size > maxBytes) {
    // With 1000 bytes and maxBytes 300, reading starts at 700.
    start = static_cast<off_t>(size - maxBytes);
    tail.cut = true;
  }
  std::string bytes;
  bytes.resize(size - static_cast<std::size_t>(start));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + got, bytes.size() - got, start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      tail.error = std::strerror(errno);
      return tail;
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  // Drops the zero bytes that resize put in for the part that could not be read.
  bytes.resize(got);
  tail.bytes = std::move(bytes);
  tail.state = FileTail::State::ok;
  return tail;
}

}  // namespace velkin
