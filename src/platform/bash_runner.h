// Bash scripts inside a distribution: wsl.exe -d <distro> -- bash -s, the script on standard input.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace velkin {

class WslHost;

struct BashResult {
  std::string out;    // standard output, decoded and trimmed; also beside an error
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Runs a script to its end (a limit <= 0 means 15 s). An empty distribution is the default one.
// At the limit the whole process group is killed: no output, error "TIMEOUT". A failed run's error
// is its standard error (decoded, trimmed) when it exited with an error and printed one, else the
// run's own error text ("exit status 2", ...).
BashResult runBash(WslHost& host, std::string_view distro, std::string_view script,
                   std::chrono::milliseconds limit);

// One literal shell word: wrapped in single quotes, each single quote inside written as '\''.
std::string shellQuote(std::string_view value);

}  // namespace velkin
