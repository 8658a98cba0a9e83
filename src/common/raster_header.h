// The type and declared size of a raster image, read from its header alone: PNG, JPEG, GIF, BMP and
// WebP (lossy, lossless and extended). Nothing is decoded past the header, so a file that declares
// a size far beyond its bytes (a decompression bomb) is seen for what it declares.
//
// The bytes come through a reader, so that they need not all be in memory (Base64Window::read fits):
//   Result<RasterHeader> h = readRasterHeader([&](std::size_t at, std::size_t n) { return w.read(at, n); });
//   if (h.ok() && h->pixels() <= limit) ...
//
// An error means the bytes are no image of these five types, or their header is cut short or
// malformed, or declares a side of zero. A JPEG's size is that of its first frame header, found by
// walking its segments (a segment that runs past the end is an error).
#pragma once

#include "common/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace velkin {

enum class RasterType { png, jpeg, gif, bmp, webp };

struct RasterHeader {
  RasterType type = RasterType::png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t pixels() const { return std::uint64_t{width} * height; }
  bool operator==(const RasterHeader&) const = default;
};

// Up to n bytes at offset; fewer (or none) where the image ends.
using RasterByteReader = std::function<std::string(std::size_t offset, std::size_t n)>;

Result<RasterHeader> readRasterHeader(const RasterByteReader& read);

}  // namespace velkin
