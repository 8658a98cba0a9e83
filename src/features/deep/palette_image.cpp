/*
 * Screens a palette image in three steps, each returning its code at once, and hands the header
 * reader only the bytes it asks for.
 */
#include "features/deep/palette_image.h"

#include "common/base64_window.h"
#include "common/raster_header.h"

namespace velkin {

std::string_view v02PaletteImageRefusal(std::string_view base64Text) {
  const Result<Base64Window> bytes = Base64Window::open(base64Text);
  if (!bytes.ok()) return "INVALID_IMAGE_BASE64";
  const Result<RasterHeader> header =
      readRasterHeader([&](std::size_t offset, std::size_t n) { return bytes->read(offset, n); });
  if (!header.ok()) return "UNSUPPORTED_IMAGE_TYPE";
  // Exactly 52,000,000 pixels still passes, for example 8000 by 6500.
  if (header->pixels() > kV02PaletteImageMaxPixels) return "IMAGE_TOO_MANY_PIXELS";
  return {};
}

}  // namespace velkin
