// The engine's memory wiring file (tavik/state/config/memory-wiring.json): ReadWiring, and
// WriteWiring's locked read-modify-write over whatever the file holds.
//
// Holds: reading never fails and gives a usable window (a positive whole number in the file as it
// is, else 900 for a file it cannot use); the write keeps the contract of every profile object
// writer (profile_object_case.h); it clamps the window, adds the gate only where the file had
// none, and reading its file back gives what was written.
#include "fuzz_target.h"
#include "profile_object_case.h"

#include "conversation/profile/memory_wiring.h"

namespace velkin {
namespace {

constexpr std::int64_t kAskedSeconds = 30;  // below the minimum: written as 60

void checkRead(const Result<Json>& file, const MemoryWiring& read) {
  FUZZ_CHECK(read.windowSeconds >= 0, "window {}", read.windowSeconds);
  if (!file.ok()) {
    FUZZ_CHECK(read.liveTextGate && read.windowSeconds == 900, "an unreadable file gave {} {}", read.liveTextGate,
               read.windowSeconds);
    return;
  }
  const auto window = file->find("resolver_anchor_window_seconds");
  if (window != file->end() && window->is_number_integer() && window->get<std::int64_t>() > 0) {
    FUZZ_CHECK(read.windowSeconds == window->get<std::int64_t>(), "window {} read as {}", dumpJson(*window),
               read.windowSeconds);
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  fuzz::ProfileObjectCase file("tavik/state/config/memory-wiring.json", fuzz::asText(data, size));
  checkRead(file.before(), ReadWiring(file.host(), file.cfg()));

  const Status written = WriteWiring(file.host(), file.cfg(), kAskedSeconds);
  if (!file.afterWrite(written, {"resolver_anchor_window_seconds"})) return 0;
  const MemoryWiring reread = ReadWiring(file.host(), file.cfg());
  const auto gate = file.before()->find("resolver_live_text_gate");
  const bool wantGate = gate != file.before()->end() && gate->is_boolean() ? gate->get<bool>() : true;
  FUZZ_CHECK(reread.windowSeconds == kMinRecallWindowSeconds && reread.liveTextGate == wantGate,
             "read back {} {}", reread.windowSeconds, reread.liveTextGate);
  return 0;
}
