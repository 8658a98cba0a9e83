// Hands a web address or a folder to the desktop's default application (`xdg-open`), started by
// argument vector, detached and reaped, never waited for. Only http and https addresses and
// absolute paths of existing folders are handed over; anything else, and a missing `xdg-open`,
// is refused with an error (and logged), never run.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// True for an absolute http or https address (scheme matched without regard to case) with no
// control characters or blanks in it.
bool isWebAddress(std::string_view url);

class Opener {
 public:
  virtual ~Opener() = default;
  [[nodiscard]] virtual Status openURL(const std::string& url) = 0;
  [[nodiscard]] virtual Status openFolder(const std::string& path) = 0;
};

class XdgOpener final : public Opener {
 public:
  // The program to start (tests give a stand-in script); "xdg-open" from PATH by default.
  explicit XdgOpener(std::string program = "xdg-open");
  Status openURL(const std::string& url) override;
  Status openFolder(const std::string& path) override;

 private:
  Status start(const std::string& what, const std::string& argument);
  std::string program_;
};

}  // namespace velkin
