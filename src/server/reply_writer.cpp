/*
 * Reads an open file from offset zero into one string and hands that string to send() as an
 * ordinary whole reply.
 */
#include "server/reply_writer.h"

#include <unistd.h>

#include <cerrno>

namespace velkin {

void ReplyWriter::sendFile(int status, UniqueFd file, std::uint64_t size) {
  std::string body(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < body.size()) {
    const ssize_t n = ::pread(file.get(), body.data() + got, body.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A file that ends before `size` bytes, or a read error, leaves the loop early; the zero-filled
  // tail is cut here.
  body.resize(got);
  send(status, std::move(body));
}

}  // namespace velkin
