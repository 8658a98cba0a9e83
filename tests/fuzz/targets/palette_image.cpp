// The image of a palette request: the input is the image's bytes (the route gets them as base64,
// so they are encoded first) and, read a second time, the image text itself.
//
// Holds: the header read through a base64 window is the one read from the bytes in memory; an
// accepted header has two sides above zero and the magic of its type; the route refuses exactly
// what has no readable header or declares too many pixels, and passes the rest; as text, what the
// window takes decodes, range by range, to what a whole decode gives.
#include "fuzz_target.h"

#include "common/base64_window.h"
#include "common/raster_header.h"
#include "common/tokens.h"
#include "features/deep/palette_image.h"

namespace velkin {
namespace {

Result<RasterHeader> headerInMemory(std::string_view bytes) {
  return readRasterHeader([bytes](std::size_t offset, std::size_t n) {
    return offset >= bytes.size() ? std::string() : std::string(bytes.substr(offset, n));
  });
}

bool hasMagicOf(RasterType type, std::string_view bytes) {
  switch (type) {
    case RasterType::png: return bytes.starts_with("\x89PNG\r\n\x1a\n");
    case RasterType::jpeg: return bytes.starts_with("\xff\xd8");
    case RasterType::gif: return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
    case RasterType::bmp: return bytes.starts_with("BM");
    case RasterType::webp: return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
  }
  return false;
}

void checkImage(std::string_view bytes) {
  const std::string text = base64Encode(bytes);
  const Result<Base64Window> window = Base64Window::open(text);
  FUZZ_CHECK(window.ok() && window->size() == bytes.size(), "{}: the encoding is not taken back", fuzz::excerpt(bytes));
  const Result<RasterHeader> read =
      readRasterHeader([&](std::size_t offset, std::size_t n) { return window->read(offset, n); });
  const Result<RasterHeader> direct = headerInMemory(bytes);
  FUZZ_CHECK(read.ok() == direct.ok() && (!read.ok() || *read == *direct), "{}: the window reads another header",
             fuzz::excerpt(bytes));
  if (read.ok()) {
    FUZZ_CHECK(read->width > 0 && read->height > 0, "{}: a side of zero", fuzz::excerpt(bytes));
    FUZZ_CHECK(hasMagicOf(read->type, bytes), "{}: read as another type", fuzz::excerpt(bytes));
  }
  const std::string_view refusal = v02PaletteImageRefusal(text);
  const std::string_view expected = !read.ok()                                      ? "UNSUPPORTED_IMAGE_TYPE"
                                    : read->pixels() > kV02PaletteImageMaxPixels ? "IMAGE_TOO_MANY_PIXELS"
                                                                                    : "";
  FUZZ_CHECK(refusal == expected, "{}: refused with {}, not {}", fuzz::excerpt(bytes), refusal, expected);
}

void checkText(std::string_view text) {
  const Result<Base64Window> window = Base64Window::open(text);
  if (!window.ok()) {
    FUZZ_CHECK(v02PaletteImageRefusal(text) == "INVALID_IMAGE_BASE64", "{}: no base64 but not refused as such",
               fuzz::excerpt(text));
    return;
  }
  const Result<std::string> whole = base64Decode(text);
  FUZZ_CHECK(whole.ok() && whole->size() == window->size(), "{}: taken, but decodes otherwise", fuzz::excerpt(text));
  for (std::size_t at = 0; at <= whole->size(); at += 1 + at / 3) {
    FUZZ_CHECK(window->read(at, 5) == whole->substr(at, 5), "{}: bytes at {} differ", fuzz::excerpt(text), at);
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = velkin::fuzz::asText(data, size);
  velkin::checkImage(input);
  velkin::checkText(input);
  return 0;
}
