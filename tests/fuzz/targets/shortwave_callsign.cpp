// A callsign the user copied back to the room stage (decodeShortwaveCallsignGo).
//
// Holds: an accepted text is, once trimmed and upper-cased, exactly the callsign its four fields
// compute; the fields stay within their widths; and every computed callsign decodes to the fields
// it was made from (the input's first bytes taken as indices).
#include "fuzz_target.h"

#include "common/text.h"
#include "features/stage/shortwave_callsign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  if (const auto decoded = decodeShortwaveCallsignGo(text)) {
    FUZZ_CHECK(decoded->themeIdx >= 0 && decoded->themeIdx < 8 && decoded->solarTermIdx >= 0 &&
                   decoded->solarTermIdx < 32 && decoded->weatherIdx >= 0 && decoded->weatherIdx < 16 &&
                   decoded->spotIdx >= 0 && decoded->spotIdx < 16,
               "fields out of their widths from {}", fuzz::excerpt(text));
    const std::string again =
        computeShortwaveCallsignGo(decoded->themeIdx, decoded->solarTermIdx, decoded->weatherIdx, decoded->spotIdx);
    FUZZ_CHECK(again == trimSpace(toUpperUnicode(text)), "{} decoded, but its fields give {}", fuzz::excerpt(text),
               again);
  }
  if (size >= 4) {
    const ShortwaveCallsign fields{data[0] & 7, data[1] & 31, data[2] & 15, data[3] & 15};
    const std::string made = computeShortwaveCallsignGo(data[0], data[1], data[2], data[3]);
    FUZZ_CHECK(decodeShortwaveCallsignGo(made) == fields, "{} does not decode to its fields", made);
  }
  return 0;
}
