// A day root's instance file as the world package resolution reads it
// (extractInstanceWorldPackageRawPaths), and the path rules applied to what it names.
//
// Holds: every named path is non-empty, trimmed, free of NUL, CR and LF, and named once; a
// relative path without a ".." piece, joined to the day root, lies within it.
#include "fuzz_target.h"

#include "common/files.h"
#include "common/text.h"
#include "living/world/world_package_paths.h"
#include "support/temp_dir.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  static TempDir dir;
  const std::string file = dir.path() + "/instance.json";
  if (!writeFileAtomic(file, fuzz::asText(data, size)).ok()) return 0;
  std::set<std::string> seen;
  for (const std::string& path : extractInstanceWorldPackageRawPaths(file)) {
    FUZZ_CHECK(!path.empty() && trimmed(path) == path, "path {}", fuzz::excerpt(path));
    FUZZ_CHECK(path.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos, "path {}", fuzz::excerpt(path));
    FUZZ_CHECK(seen.insert(path).second, "path {} named twice", fuzz::excerpt(path));
    // A relative path the traversal rule lets through stays inside the day root once joined to it.
    const bool plainRelative = !hasPathTraversalSegment(path) && !path.starts_with('/') &&
                               path.find_first_of("\\:") == std::string::npos;
    if (plainRelative) {
      FUZZ_CHECK(isPathWithinBase("/day/" + path, "/day"), "relative {} left the day root", fuzz::excerpt(path));
    }
  }
  return 0;
}
