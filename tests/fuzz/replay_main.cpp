// The replay of a target's corpus in `make test`: a plain build (no fuzzing engine) of every
// target in one program. `fuzz_replay <target> <path>...` feeds every file named after the
// target's name, and every file in every folder named there, to that target once. A broken check
// aborts with its message; ASan and UBSan report the rest. Prints how many inputs it replayed.
#include "fuzz_target.h"
#include "replay_targets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& arg) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(arg)) {
    for (const auto& entry : std::filesystem::directory_iterator(arg)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(arg);
  }
  return files;
}

const velkin::fuzz::ReplayTarget* targetNamed(const char* name) {
  for (const auto& target : velkin::fuzz::replayTargets()) {
    if (std::strcmp(target.name, name) == 0) return &target;
  }
  return nullptr;
}

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER...\ntargets:", program);
  for (const auto& target : velkin::fuzz::replayTargets()) std::fprintf(stderr, " %s", target.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(argv[0]);
  const velkin::fuzz::ReplayTarget* target = targetNamed(argv[1]);
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return usage(argv[0]);
  }
  // The target sees the paths as its arguments, as under the fuzzing engine.
  argv[1] = argv[0];
  int targetArgc = argc - 1;
  char** targetArgv = argv + 1;
  if (target->initialize != nullptr) target->initialize(&targetArgc, &targetArgv);
  std::size_t replayed = 0;
  for (int i = 1; i < targetArgc; ++i) {
    for (const auto& path : inputsOf(targetArgv[i])) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
      }
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::fprintf(stderr, "replay %s\n", path.c_str());
      target->testOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}
