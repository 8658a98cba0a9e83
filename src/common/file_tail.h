// The end of a file that may be long (logs): at most the last maxBytes bytes, read with one open.
#pragma once

#include <cstddef>
#include <string>

namespace velkin {

struct FileTail {
  enum class State { ok, cannotOpen, failed };
  State state = State::failed;
  std::string bytes;  // the last min(size, maxBytes) bytes
  bool cut = false;   // the file was longer than maxBytes, so bytes may start inside a line
  std::string error;  // for cannotOpen and failed
  bool ok() const { return state == State::ok; }
};

FileTail readFileTail(const std::string& path, std::size_t maxBytes);

}  // namespace velkin
