// The fuzz targets that the test build links into its one replay program (fuzz_replay), by
// name. The table itself is written by CMakeLists.txt from the files in targets/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velkin::fuzz {

struct ReplayTarget {
  const char* name;
  int (*testOneInput)(const std::uint8_t* data, std::size_t size);
  // Null for a target that needs no set-up once per process.
  int (*initialize)(int* argc, char*** argv);
};

std::span<const ReplayTarget> replayTargets();

}  // namespace velkin::fuzz
