// A temporary folder removed with everything in it when the test ends, and the mode of a file
// in it.
#pragma once

#include <string>

namespace velkin {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The permission bits of a file or folder (07777 of its mode), 0 when it cannot be looked at.
unsigned fileMode(const std::string& path);

}  // namespace velkin
