// The image of a palette request, checked before it is passed on: what the page itself would send,
// a raster image in one of the types its file picker offers (PNG, JPEG, GIF, BMP, WebP) whose
// header declares no more than a photo's worth of pixels. Only the header is decoded; the text is
// passed on as it came. Its length is bounded before this by the route's body cap (6 MiB of text,
// so less than the page's 5 MiB of image).
//
// The refusal codes, in the order they are checked:
//   INVALID_IMAGE_BASE64     the text is not strict base64 (markup, white space, other alphabets)
//   UNSUPPORTED_IMAGE_TYPE   it is no image of the five types (an SVG, a script), or its header is
//                            cut short or malformed
//   IMAGE_TOO_MANY_PIXELS    its header declares more than kV02PaletteImageMaxPixels
#pragma once

#include <cstdint>
#include <string_view>

namespace velkin {

// Room for the largest phone-camera photo (about 50 megapixels); a header declaring more is a
// decompression bomb, not a photo.
inline constexpr std::uint64_t kV02PaletteImageMaxPixels = 52'000'000;

// The refusal code of an image text (as v02CleanImageBase64 leaves it), or empty when it may go.
std::string_view v02PaletteImageRefusal(std::string_view base64Text);

}  // namespace velkin
