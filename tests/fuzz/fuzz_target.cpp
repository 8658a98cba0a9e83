/*
 * Reports failed checks and handles input text for the fuzz targets; loading it also sends the
 * process log to /dev/null.
 */
#include "fuzz_target.h"

#include "common/log.h"

#include <cstdio>
#include <cstdlib>

namespace velkin::fuzz {

namespace {

// Some parsers log a line for every bad input; in a run of millions they would bury the fuzzer's
// own report.
[[maybe_unused]] const bool logSilenced = ProcessLog::instance().open("/dev/null");

}  // namespace

void checkFailed(const char* condition, const char* file, int line, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n  %s\n", file, line, condition, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a". The views point into the
    // caller's text, which must outlive them.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::string substitute(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    for (const auto& [placeholder, value] : values) {
      // The first match in list order wins, so put a longer placeholder before its own prefix.
      // Inserted values are not searched again. Placeholders must not be empty.
      if (text.substr(i).starts_with(placeholder)) {
        out += value;
        i += placeholder.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

std::string excerpt(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 120)) {
    const auto u = static_cast<unsigned char>(c);
    // Backslash is escaped too, so "\x0a" in a message stands for a newline byte, not four typed
    // characters.
    if (u >= 0x20 && u < 0x7f && c != '\\') {
      out.push_back(c);
    } else {
      out += fmt::format("\\x{:02x}", u);
    }
  }
  if (text.size() > 120) out += "...";
  return out;
}

}  // namespace velkin::fuzz
