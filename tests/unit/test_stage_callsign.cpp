// The shortwave callsign: packing, the check byte and the decoder's refusals, as tables.
#include "features/stage/shortwave_callsign.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

struct PackCase {
  const char* name;
  int theme, term, weather, spot;
  const char* text;
  ShortwaveCallsign decoded;
};

TEST(StageCallsign, PacksFourFieldsAndDecodesThemBack) {
  const PackCase cases[] = {
      {"theme 1, term 23, weather 2, spot 5", 1, 23, 2, 5, "VLK-3725-8C", {1, 23, 2, 5}},
      {"all zero", 0, 0, 0, 0, "VLK-0000-FF", {0, 0, 0, 0}},
      {"spot 21 is cut to its four bits", 1, 23, 2, 21, "VLK-3725-8C", {1, 23, 2, 5}},
      {"theme 7 and term 31 decode though no season has them", 7, 31, 0, 0, "VLK-FF00-8D", {7, 31, 0, 0}},
      {"every bit set", 7, 31, 15, 15, "VLK-FFFF-00", {7, 31, 15, 15}},
      {"negative inputs are masked too", -1, -1, -1, -1, "VLK-FFFF-00", {7, 31, 15, 15}},
  };
  for (const PackCase& c : cases) {
    const std::string text = computeShortwaveCallsignGo(c.theme, c.term, c.weather, c.spot);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(text.size(), 11u) << c.name;
    EXPECT_EQ(decodeShortwaveCallsignGo(text), c.decoded) << c.name;
  }
}

TEST(StageCallsign, DecodingTrimsAndUpperCasesAndRefusesEveryMalformedText) {
  EXPECT_EQ(decodeShortwaveCallsignGo(" vlk-3725-8c "), (ShortwaveCallsign{1, 23, 2, 5}));
  EXPECT_EQ(decodeShortwaveCallsignGo("\tVLK-3725-8C\n"), (ShortwaveCallsign{1, 23, 2, 5}));
  const char* refused[] = {
      "VLK-3735-8C",   // one digit of the word changed: the check fails
      "VLK-3725-8D",   // wrong check byte
      "VLX-3725-8C",   // wrong prefix
      "VLK-3725-8C0",  // 12 bytes
      "VLK-37258C",    // 10 bytes
      "VLK-3725_8C",   // no dash at 8
      "VLK-37G5-8C",   // not hexadecimal
      "VLK-+725-8C",   // a sign is no digit
      "VLK-３725-8C",  // a full-width digit
      "",
      "VLK-",
  };
  for (const char* text : refused) EXPECT_EQ(decodeShortwaveCallsignGo(text), std::nullopt) << text;
}

}  // namespace
}  // namespace velkin
