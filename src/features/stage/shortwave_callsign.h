// The shortwave callsign of the day: four small indices packed into two bytes with a one-byte
// check, written "VLK-WWWW-CC" (upper-case hexadecimal), so that a callsign copied back by the
// user can be verified and unpacked.
//
// The 16-bit word, most significant bit first: theme (3 bits), solar term (5), weather (4),
// spot (4). Each input is masked to its width; nothing else is checked. The word is laid out
// big-endian as two bytes, and the check byte is the low byte of the CRC-32 (IEEE, as zlib) of
// those two bytes. Decoding upper-cases and trims the text, then wants the prefix, 11 bytes, the
// dash at 8, three two-digit hexadecimal bytes and a matching check; fields are not range-checked
// beyond their widths. Pure functions, no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

struct ShortwaveCallsign {
  int themeIdx = 0;
  int solarTermIdx = 0;
  int weatherIdx = 0;
  int spotIdx = 0;
  bool operator==(const ShortwaveCallsign&) const = default;
};

std::string computeShortwaveCallsignGo(int theme, int solarTerm, int weather, int spot);

// The four fields, or nothing when the text is no valid callsign.
std::optional<ShortwaveCallsign> decodeShortwaveCallsignGo(std::string_view text);

}  // namespace velkin
