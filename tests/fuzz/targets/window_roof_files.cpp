// window_roof.json and window_pad.json as a crash or another program may have left them
// (decodeWindowRoofFile, decodeWindowPadFile), then normalised and written again. The first byte
// picks the file: even the roof, odd the pad.
//
// Holds: a file that decodes is written as text with no raw "<", ">" or "&", which decodes to the
// same state and is written again byte for byte the same; a normalised roof has a valid bedtime
// and at most what the file held.
#include "fuzz_target.h"

#include "features/stage/window_roof_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  if (size == 0) return 0;
  const std::string_view text = fuzz::asText(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    const auto decoded = decodeWindowRoofFile(text);
    if (!decoded) return 0;
    const SystemTime now = *parseRFC3339("2026-12-16T10:00:00+08:00");
    const v05WindowRoofPersisted state = normalizeWindowRoofPersisted(now, *decoded);
    FUZZ_CHECK(isValidHHMM(state.bedtime_alarm.bedtime_hhmm), "bedtime {} from {}", state.bedtime_alarm.bedtime_hhmm,
               fuzz::excerpt(text));
    FUZZ_CHECK(state.tin_box.memos.size() == decoded->tin_box.memos.size(), "memos changed in {}", fuzz::excerpt(text));
    const std::string written = windowRoofFileText(state);
    FUZZ_CHECK(written.find_first_of("<>&") == std::string::npos, "raw HTML characters in {}", written);
    const auto again = decodeWindowRoofFile(written);
    FUZZ_CHECK(again.has_value(), "{} does not read back", written);
    FUZZ_CHECK(windowRoofFileText(*again) == written, "{} is not written again the same", written);
  } else {
    const auto decoded = decodeWindowPadFile(text);
    if (!decoded) return 0;
    const std::string written = windowPadFileText(*decoded);
    FUZZ_CHECK(written.find_first_of("<>&") == std::string::npos, "raw HTML characters in {}", written);
    const auto again = decodeWindowPadFile(written);
    FUZZ_CHECK(again.has_value(), "{} does not read back", written);
    FUZZ_CHECK(windowPadFileText(*again) == written, "{} is not written again the same", written);
  }
  return 0;
}
