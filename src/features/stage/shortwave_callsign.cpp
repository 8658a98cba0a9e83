/*
 * Packs four small indices into a short text that carries its own check, and unpacks such a text
 * again. Both directions share the prefix, the digit alphabet and checkByte, so a change to one of
 * these makes callsigns already handed out undecodable.
 */
#include "features/stage/shortwave_callsign.h"

#include "common/text.h"

#include <zlib.h>

#include <array>
#include <cstdint>

namespace velkin {

namespace {

constexpr std::string_view kPrefix = "VLK-";
constexpr std::size_t kCallsignBytes = 11;
constexpr std::size_t kDashAt = 8;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The inner call with Z_NULL yields zlib's starting value; the outer one runs over the two bytes,
// high first. Swapping them would change the check.
std::uint8_t checkByte(std::uint8_t high, std::uint8_t low) {
  const std::array<Bytef, 2> bytes = {high, low};
  return static_cast<std::uint8_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), bytes.size()) & 0xFFu);
}

void appendHexByte(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xFu];
}

// Lower-case digits give -1; the decoder upper-cases its text before it gets here.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two upper-case hexadecimal digits as one byte.
std::optional<std::uint8_t> hexByte(std::string_view two) {
  // Both characters are read without a length test, so the caller must pass two; the decoder's
  // size check ensures that.
  const int high = hexValue(two[0]);
  const int low = hexValue(two[1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high << 4 | low);
}

}  // namespace

std::string computeShortwaveCallsignGo(int theme, int solarTerm, int weather, int spot) {
  // Theme 2, term 14, weather 1 and spot 3 give 0x4000 + 0x0E00 + 0x10 + 3 = 0x4E13, written
  // "VLK-4E13-" and the check. Masking wraps larger values: theme 9 becomes 1.
  const unsigned word = (static_cast<unsigned>(theme) & 7u) << 13 | (static_cast<unsigned>(solarTerm) & 31u) << 8 |
                        (static_cast<unsigned>(weather) & 15u) << 4 | (static_cast<unsigned>(spot) & 15u);
  const auto high = static_cast<std::uint8_t>(word >> 8);
  const auto low = static_cast<std::uint8_t>(word & 0xFFu);
  std::string text(kPrefix);
  appendHexByte(text, high);
  appendHexByte(text, low);
  text += '-';
  appendHexByte(text, checkByte(high, low));
  return text;
}

std::optional<ShortwaveCallsign> decodeShortwaveCallsignGo(std::string_view text) {
  const std::string upper = toUpperUnicode(text);
  // A view into upper, which therefore has to stay alive until the fields are read.
  const std::string_view code = trimSpace(upper);
  // The size is tested before the dash, so index 8 is not read from a shorter text.
  if (!code.starts_with(kPrefix) || code.size() != kCallsignBytes || code[kDashAt] != '-') return std::nullopt;
  const auto high = hexByte(code.substr(4, 2));
  const auto low = hexByte(code.substr(6, 2));
  const auto check = hexByte(code.substr(9, 2));
  if (!high || !low || !check || *check != checkByte(*high, *low)) return std::nullopt;
  const unsigned word = static_cast<unsigned>(*high) << 8 | *low;
  return ShortwaveCallsign{.themeIdx = static_cast<int>(word >> 13),
                           .solarTermIdx = static_cast<int>(word >> 8 & 31u),
                           .weatherIdx = static_cast<int>(word >> 4 & 15u),
                           .spotIdx = static_cast<int>(word & 15u)};
}

}  // namespace velkin
