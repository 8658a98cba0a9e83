/*
 * Reads the /proc/self/exe link; a result that fills the 4096-byte buffer may be cut, so it counts
 * as failure.
 */
#include "platform/own_executable.h"

#include <unistd.h>

namespace velkin {

std::string ownExecutablePath() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

}  // namespace velkin
