#include "platform/allocator.h"

#include <malloc.h>

namespace velkin {

namespace {

constexpr int kArenas = 2;
constexpr int kOwnMappingFrom = 128 * 1024;  // glibc's starting value, kept fixed

}  // namespace

void tuneAllocator() {
  ::mallopt(M_ARENA_MAX, kArenas);
  ::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
}

}  // namespace velkin
