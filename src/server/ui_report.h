// The page's last UI report (what the display probe sends back through "/api/ui/dpr"): at most
// 512 bytes of text and the time it came. Safe to use from several threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace velkin {

class UIReport {
 public:
  static constexpr std::size_t kMaxBytes = 512;

  struct Snapshot {
    std::string value;
    std::chrono::system_clock::time_point at{};  // the default (zero) time until a report came
  };

  // Keeps the first 512 bytes of a non-empty value as the report, stamped now; an empty value
  // changes nothing. Returns the report as it then stands.
  Snapshot record(const std::string& value);

 private:
  std::mutex mu_;
  Snapshot last_;
};

}  // namespace velkin
