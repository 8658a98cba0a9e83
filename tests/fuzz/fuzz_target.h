// What every fuzz target shares: the entry point libFuzzer calls, the check that turns a broken
// promise into a crash with a message, and small helpers for reading the input as text.
//
// A target is one file in tests/fuzz/targets/ that defines LLVMFuzzerTestOneInput (and, when it
// needs set-up once per process, LLVMFuzzerInitialize). It feeds the input to the parser the
// program uses and checks what must hold of the result with FUZZ_CHECK, not only that nothing
// crashed. The same file builds twice: with libFuzzer (`make fuzz`) and with replay_main.cpp,
// which feeds it every file of its corpus in `make test`.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace velkin::fuzz {

// Prints what failed and aborts, which libFuzzer reports as a crash with its reproducer.
[[noreturn]] void checkFailed(const char* condition, const char* file, int line, const std::string& detail);

}  // namespace velkin::fuzz

// FUZZ_CHECK(condition, "format {}", args...): the message says what the input broke.
#define FUZZ_CHECK(condition, ...)                                                          \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      ::velkin::fuzz::checkFailed(#condition, __FILE__, __LINE__, fmt::format(__VA_ARGS__)); \
    }                                                                                       \
  } while (false)

namespace velkin::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text's lines without their "\n" (a last line without one included).
std::vector<std::string_view> splitLines(std::string_view text);

// The text with each placeholder replaced by its value, left to right.
std::string substitute(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values);

// Nesting of containers in a JSON document (Json or OrderedJson), the outermost counting 1 and a
// scalar 0; iterative, so any depth can be measured.
template <typename Document>
int depthOf(const Document& doc) {
  int deepest = 0;
  std::vector<std::pair<const Document*, int>> stack{{&doc, doc.is_structured() ? 1 : 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    if (!node->is_structured()) continue;
    for (const auto& child : *node) stack.emplace_back(&child, child.is_structured() ? depth + 1 : depth);
  }
  return deepest;
}

// A printable excerpt of an input for messages: at most 120 bytes, control bytes escaped.
std::string excerpt(std::string_view text);

}  // namespace velkin::fuzz
