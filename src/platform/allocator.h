// The memory allocator's settings for this process: a server whose many worker threads come and
// go, and whose replies are sometimes large.
//
// glibc gives every thread that allocates an arena of its own (up to eight per core) and keeps
// what was freed in it for that arena's next use, so memory grows with the number of threads that
// ever served; and after a large block is freed it raises its threshold for giving large blocks
// their own mapping, so later large blocks stay in the arenas too. tuneAllocator caps the arenas
// at two and fixes the threshold, so large blocks always go back to the system when freed.
// Called once at the start of main, before any thread starts.
#pragma once

namespace velkin {

void tuneAllocator();

}  // namespace velkin
