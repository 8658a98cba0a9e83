#include "common/raster_header.h"

#include <array>
#include <optional>
#include <string_view>

namespace velkin {

namespace {

constexpr char kNotRaster[] = "not a PNG, JPEG, GIF, BMP or WebP image";
constexpr char kCutShort[] = "image header cut short or malformed";

// Reads the image a block at a time, so that walking a JPEG's segments costs one decode a block.
class ByteCursor {
 public:
  explicit ByteCursor(const RasterByteReader& read) : read_(read) {}

  // The byte at offset, or nullopt past the end.
  std::optional<std::uint8_t> at(std::size_t offset) {
    if (offset < start_ || offset >= start_ + block_.size()) {
      start_ = offset;
      block_ = read_(offset, kBlock);
      if (block_.empty()) return std::nullopt;
    }
    return static_cast<std::uint8_t>(block_[offset - start_]);
  }

  bool startsWith(std::size_t offset, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::optional<std::uint8_t> b = at(offset + i);
      if (!b || *b != static_cast<std::uint8_t>(bytes[i])) return false;
    }
    return true;
  }

  // An unsigned number of n bytes (at most 4), big- or little-endian; nullopt past the end.
  std::optional<std::uint32_t> big(std::size_t offset, int n) { return number(offset, n, true); }
  std::optional<std::uint32_t> little(std::size_t offset, int n) { return number(offset, n, false); }

 private:
  static constexpr std::size_t kBlock = 4096;

  std::optional<std::uint32_t> number(std::size_t offset, int n, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
      const std::optional<std::uint8_t> b = at(offset + static_cast<std::size_t>(bigEndian ? i : n - 1 - i));
      if (!b) return std::nullopt;
      value = (value << 8) | *b;
    }
    return value;
  }

  const RasterByteReader& read_;
  std::size_t start_ = 0;
  std::string block_;
};

Result<RasterHeader> sized(RasterType type, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
  if (!width || !height || *width == 0 || *height == 0) return Error{kCutShort};
  return RasterHeader{type, *width, *height};
}

Result<RasterHeader> pngHeader(ByteCursor& in) {
  if (!in.startsWith(12, "IHDR")) return Error{kCutShort};
  return sized(RasterType::png, in.big(16, 4), in.big(20, 4));
}

Result<RasterHeader> gifHeader(ByteCursor& in) { return sized(RasterType::gif, in.little(6, 2), in.little(8, 2)); }

// The old OS/2 header (12 bytes) has 16-bit sides; the later ones signed 32-bit sides, the height
// negative for rows stored top down.
Result<RasterHeader> bmpHeader(ByteCursor& in) {
  const std::optional<std::uint32_t> infoSize = in.little(14, 4);
  if (!infoSize || *infoSize < 12) return Error{kCutShort};
  if (*infoSize == 12) return sized(RasterType::bmp, in.little(18, 2), in.little(20, 2));
  if (*infoSize < 16) return Error{kCutShort};
  const std::optional<std::uint32_t> width = in.little(18, 4);
  std::optional<std::uint32_t> height = in.little(22, 4);
  if (!width || !height || *width > 0x7fffffffU || *height == 0x80000000U) return Error{kCutShort};
  if (*height > 0x7fffffffU) height = 0U - *height;
  return sized(RasterType::bmp, width, height);
}

Result<RasterHeader> webpHeader(ByteCursor& in) {
  if (in.startsWith(12, "VP8 ")) {
    const std::optional<std::uint8_t> frameTag = in.at(20);
    if (!frameTag || (*frameTag & 1) != 0 || !in.startsWith(23, "\x9d\x01\x2a")) return Error{kCutShort};
    const std::optional<std::uint32_t> width = in.little(26, 2);
    const std::optional<std::uint32_t> height = in.little(28, 2);
    if (!width || !height) return Error{kCutShort};
    return sized(RasterType::webp, *width & 0x3fff, *height & 0x3fff);
  }
  if (in.startsWith(12, "VP8L")) {
    const std::optional<std::uint32_t> bits = in.little(21, 4);
    if (!in.startsWith(20, "\x2f") || !bits) return Error{kCutShort};
    return sized(RasterType::webp, (*bits & 0x3fff) + 1, ((*bits >> 14) & 0x3fff) + 1);
  }
  if (in.startsWith(12, "VP8X")) {
    const std::optional<std::uint32_t> width = in.little(24, 3);
    const std::optional<std::uint32_t> height = in.little(27, 3);
    if (!width || !height) return Error{kCutShort};
    return sized(RasterType::webp, *width + 1, *height + 1);
  }
  return Error{kCutShort};
}

// Start-of-frame markers: C0-CF except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
// conditioning).
bool isFrameMarker(std::uint8_t marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Markers that stand alone, without a length: TEM and the restart markers.
bool isStandaloneMarker(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7); }

// Walks the segments after SOI up to the first frame header. The scan's data (after SOS) is never
// reached: a frame header comes before it.
Result<RasterHeader> jpegHeader(ByteCursor& in) {
  std::size_t at = 2;
  for (;;) {
    if (in.at(at) != std::optional<std::uint8_t>(0xff)) return Error{kCutShort};
    while (in.at(at) == std::optional<std::uint8_t>(0xff)) ++at;  // fill bytes before a marker
    const std::optional<std::uint8_t> marker = in.at(at++);
    if (!marker || *marker == 0x00 || *marker == 0xd8 || *marker == 0xd9 || *marker == 0xda) return Error{kCutShort};
    if (isStandaloneMarker(*marker)) continue;
    const std::optional<std::uint32_t> length = in.big(at, 2);
    if (!length || *length < 2) return Error{kCutShort};
    if (isFrameMarker(*marker)) {
      if (*length < 8) return Error{kCutShort};
      return sized(RasterType::jpeg, in.big(at + 5, 2), in.big(at + 3, 2));
    }
    at += *length;
  }
}

}  // namespace

Result<RasterHeader> readRasterHeader(const RasterByteReader& read) {
  ByteCursor in(read);
  if (in.startsWith(0, "\x89PNG\r\n\x1a\n")) return pngHeader(in);
  if (in.startsWith(0, "\xff\xd8")) return jpegHeader(in);
  if (in.startsWith(0, "GIF87a") || in.startsWith(0, "GIF89a")) return gifHeader(in);
  if (in.startsWith(0, "BM")) return bmpHeader(in);
  if (in.startsWith(0, "RIFF") && in.startsWith(8, "WEBP")) return webpHeader(in);
  return Error{kNotRaster};
}

}  // namespace velkin
