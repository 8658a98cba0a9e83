// Raster headers: the declared type and size of each format's variants, read through a base64
// window the way the palette route reads them, and the headers that are refused.
#include "common/base64_window.h"
#include "common/raster_header.h"
#include "common/tokens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velkin {
namespace {

// Most significant byte first, as PNG stores its numbers. Each cast keeps the low eight bits, so
// 320 (0x140) becomes 00 00 01 40.
std::string big32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string big16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// GIF, BMP and WebP store the least significant byte first. Keep n at 4 or less, as a shift by 32
// is undefined; higher bits are dropped. little(300, 2) gives 2c 01.
std::string little(std::uint32_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

// Width sits at offset 16 and height at 20, which the cut at 22 bytes below relies on. The last
// literal needs its explicit length because it holds zero bytes, where a plain C string would end.
// No checksum follows, so the reader must accept a header without one.
std::string png(std::uint32_t w, std::uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + big32(13) + "IHDR" + big32(w) + big32(h) + std::string("\x08\x06\0\0\0", 5);
}
std::string gif(std::uint32_t w, std::uint32_t h) { return "GIF89a" + little(w, 2) + little(h, 2) + std::string(3, '\0'); }
// sideBytes has to fit infoSize: the 12-byte header stores two-byte sides, the later ones
// four-byte sides. A top-down image has a negative height, so 0U - 480U stands for -480 and must
// read as 480.
std::string bmp(std::uint32_t infoSize, std::uint32_t w, std::uint32_t h, int sideBytes) {
  return "BM" + std::string(12, '\0') + little(infoSize, 4) + little(w, sideBytes) + little(h, sideBytes) +
         std::string(16, '\0');
}
// The RIFF size counts what follows it: "WEBP", the chunk name and the chunk length make 12 bytes,
// so a 10-byte body gives 22.
std::string riff(const std::string& chunk, const std::string& body) {
  return "RIFF" + little(static_cast<std::uint32_t>(body.size() + 12), 4) + "WEBP" + chunk + little(10, 4) + body;
}
// The low bit of the first byte is clear for a key frame, and 9d 01 2a is the start code. Each
// side has 14 bits with two scale bits above them, so 0xc000 | 50 must read as 50.
std::string vp8(std::uint32_t w, std::uint32_t h) {
  return riff("VP8 ", std::string("\x10\x02\x00\x9d\x01\x2a", 6) + little(w, 2) + little(h, 2));
}
// Both sides are stored less one, 14 bits each, in one 32-bit number. 16384 by 1 therefore packs
// to 0x3fff, the widest image the field can hold.
std::string vp8l(std::uint32_t w, std::uint32_t h) {
  return riff("VP8L", "\x2f" + little((w - 1) | ((h - 1) << 14), 4));
}
std::string vp8x(std::uint32_t w, std::uint32_t h) {
  return riff("VP8X", std::string(4, '\0') + little(w - 1, 3) + little(h - 1, 3));
}
// A JPEG segment's length includes its own two bytes but not the marker, so the four-byte body
// "JFIF" is written with length 6.
std::string segment(std::uint8_t marker, const std::string& body) {
  return std::string{'\xff', static_cast<char>(marker)} + big16(static_cast<std::uint32_t>(body.size() + 2)) + body;
}
// A JPEG frame stores its height before its width, unlike the other formats here; swapping them
// would still parse and give a wrong size.
std::string sof(std::uint8_t marker, std::uint32_t w, std::uint32_t h) {
  return segment(marker, "\x08" + big16(h) + big16(w) + std::string("\x03\x01\x22\x00", 4));
}
const std::string kSOI("\xff\xd8", 2);

// Any refusal becomes nullopt, so the cases below can't tell one reason from another. The reader
// gets no bytes directly, just a callback through which it asks for ranges of the decoded data.
std::optional<RasterHeader> header(const std::string& bytes) {
  const std::string text = base64Encode(bytes);
  const Result<Base64Window> window = Base64Window::open(text);
  EXPECT_TRUE(window.ok());
  const Result<RasterHeader> h =
      readRasterHeader([&](std::size_t offset, std::size_t n) { return window->read(offset, n); });
  if (!h.ok()) return std::nullopt;
  return *h;
}

TEST(RasterHeader, DeclaredSizesOfEachFormat) {
  // The frame behind this segment starts at offset 6015, so the reader has to jump by the declared
  // length and fetch again.
  const std::string exif = segment(0xe1, "Exif" + std::string(6000, 'x'));  // longer than a read block
  // The sides are what the header declares, and no pixel data backs them up, hence 60000 square
  // from a few bytes. In the JPEG rows, repeated ff bytes are padding, d0 carries no length, and
  // c4 lies among the frame markers c0 to cf without being one.
  const struct {
    const char* name;
    std::string bytes;
    RasterHeader want;
  } cases[] = {
      {"png", png(320, 309), {RasterType::png, 320, 309}},
      {"png declaring 60000 square", png(60000, 60000), {RasterType::png, 60000, 60000}},
      {"gif", gif(96, 64), {RasterType::gif, 96, 64}},
      {"gif87a", "GIF87a" + little(1, 2) + little(2, 2), {RasterType::gif, 1, 2}},
      {"bmp, rows bottom up", bmp(40, 640, 480, 4), {RasterType::bmp, 640, 480}},
      {"bmp, rows top down", bmp(124, 640, 0U - 480U, 4), {RasterType::bmp, 640, 480}},
      {"bmp, the old 12-byte header", bmp(12, 300, 200, 2), {RasterType::bmp, 300, 200}},
      {"webp lossy", vp8(1024, 768), {RasterType::webp, 1024, 768}},
      {"webp lossy, scale bits ignored", vp8(0xc000 | 50, 0x4000 | 40), {RasterType::webp, 50, 40}},
      {"webp lossless", vp8l(16384, 1), {RasterType::webp, 16384, 1}},
      {"webp extended", vp8x(1 << 24, 3), {RasterType::webp, 1 << 24, 3}},
      {"jpeg baseline", kSOI + segment(0xe0, "JFIF") + sof(0xc0, 4000, 3000), {RasterType::jpeg, 4000, 3000}},
      {"jpeg progressive after a long exif", kSOI + exif + segment(0xdb, "q") + sof(0xc2, 8160, 6120),
       {RasterType::jpeg, 8160, 6120}},
      {"jpeg with fill bytes and a restart marker", kSOI + "\xff\xff\xff" + segment(0xe0, "J") + "\xff\xd0" +
                                                       sof(0xc1, 2, 3),
       {RasterType::jpeg, 2, 3}},
      {"jpeg, Huffman tables are no frame", kSOI + segment(0xc4, "huffman") + sof(0xcf, 7, 9),
       {RasterType::jpeg, 7, 9}},
  };
  for (const auto& c : cases) {
    const std::optional<RasterHeader> got = header(c.bytes);
    // Must be an ASSERT: the next line dereferences the optional.
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(RasterHeader, RefusesWhatIsNoReadableRaster) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>)";
  // Several rows put a valid frame after the fault, as in the scan and end rows, so a reader that
  // searched ahead for a frame marker would wrongly accept them. The tiff and WAVE rows are padded
  // so that they fail on their type and not on being short.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"svg with a script", svg},
      {"svg behind a byte-order mark", "\xef\xbb\xbf" + svg},
      {"tiff", std::string("II*\0", 4) + std::string(20, '\0')},
      {"png signature only", png(1, 1).substr(0, 8)},
      {"png cut in its height", png(1, 1).substr(0, 22)},
      {"png whose first chunk is not IHDR", std::string("\x89PNG\r\n\x1a\n", 8) + big32(13) + "tEXt" + big32(1) + big32(1)},
      {"png with a zero side", png(0, 10)},
      {"gif cut short", "GIF89a\x01"},
      {"gif of zero height", gif(5, 0)},
      {"bmp with an unknown header size", bmp(13, 1, 1, 4)},
      {"bmp with a negative width", bmp(40, 0U - 5U, 5, 4)},
      {"bmp with the most negative height", bmp(40, 5, 0x80000000U, 4)},
      {"riff that is no webp", "RIFF" + little(20, 4) + "WAVEfmt " + std::string(16, '\0')},
      {"webp lossy that is no key frame", riff("VP8 ", std::string("\x11\x02\x00\x9d\x01\x2a", 6) + little(5, 2) + little(5, 2))},
      {"webp lossy without its start code", riff("VP8 ", std::string("\x10\x02\x00\x9d\x01\x2b", 6) + little(5, 2) + little(5, 2))},
      {"webp lossless without its signature", riff("VP8L", "\x2e" + little(0, 4))},
      {"webp with an unknown chunk", riff("VP8Y", std::string(10, '\0'))},
      {"jpeg start only", kSOI},
      {"jpeg scan before any frame", kSOI + segment(0xda, "scan") + sof(0xc0, 1, 1)},
      {"jpeg end before any frame", kSOI + "\xff\xd9" + sof(0xc0, 1, 1)},
      {"jpeg segment running past the end", kSOI + "\xff\xe1\x7f\xff" + "Exif"},
      {"jpeg segment length below two", kSOI + "\xff\xe0" + big16(1) + sof(0xc0, 1, 1)},
      {"jpeg frame header cut short", kSOI + "\xff\xc0" + big16(8) + "\x08\x00"},
      {"jpeg frame of height zero (set later by a DNL)", kSOI + sof(0xc0, 640, 0)},
      {"jpeg with garbage between segments", kSOI + segment(0xe0, "J") + "x" + sof(0xc0, 1, 1)},
  };
  for (const auto& c : cases) EXPECT_FALSE(header(c.bytes).has_value()) << c.name;
}

TEST(Base64Window, TakesStrictBase64Only) {
  // A missing size means the text must be refused. Otherwise it is three bytes per four characters
  // less the padding: "QUI=" gives 3 - 1 = 2. Padding may stand just at the very end, and line
  // breaks, spaces and the URL-safe alphabet are refused.
  const struct {
    std::string text;
    std::optional<std::size_t> size;
  } cases[] = {
      {"", 0},
      {"QUJD", 3},
      {"QUI=", 2},
      {"QQ==", 1},
      {"QUJDRA==", 4},
      {"ab+/", 3},
      {"QUJ", std::nullopt},
      {"Q===", std::nullopt},
      {"====", std::nullopt},
      {"QQ==QUJD", std::nullopt},
      {"QU=D", std::nullopt},
      {"QUJD\n", std::nullopt},
      {"QU JD", std::nullopt},
      {"ab-_", std::nullopt},
      {"<svg", std::nullopt},
  };
  for (const auto& c : cases) {
    const Result<Base64Window> w = Base64Window::open(c.text);
    EXPECT_EQ(w.ok(), c.size.has_value()) << c.text;
    if (w.ok() && c.size) {
      EXPECT_EQ(w->size(), *c.size) << c.text;
    }
  }
}

TEST(Base64Window, ReadsAnyRangeAsTheWholeDecodeHasIt) {
  std::string bytes;
  // 37 is odd, so the 200 values stay distinct after wrapping at 256 (i = 7 gives 270, stored as
  // 14). A read from a wrong offset therefore can't match by chance.
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i * 37 + 11);
  // Lengths 200, 199 and 198 leave 2, 1 and 0 bytes over whole groups of three, covering one, two
  // and no padding characters.
  for (const std::size_t length : {bytes.size(), bytes.size() - 1, bytes.size() - 2}) {
    const std::string whole = bytes.substr(0, length);
    const std::string text = base64Encode(whole);
    const Result<Base64Window> w = Base64Window::open(text);
    ASSERT_TRUE(w.ok());
    ASSERT_EQ(w->size(), length);
    for (std::size_t at = 0; at <= length + 2; ++at) {
      for (const std::size_t n : {0, 1, 2, 3, 4, 7, 500}) {
        // Reads past the end are cut short or empty, never an error. The guard is needed because
        // substr throws once at exceeds the length.
        const std::string want = at < length ? whole.substr(at, n) : "";
        ASSERT_EQ(w->read(at, n), want) << "length " << length << " at " << at << " n " << n;
      }
    }
  }
}

}  // namespace
}  // namespace velkin
