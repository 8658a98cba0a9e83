// An album import's content_type, data and data_url (the input's three parts, split at the first
// two NUL bytes), as albumUploadFrom reads them.
//
// Holds: the data sent is a piece of the data or, when that is blank, of the data URL, and is
// what follows ";base64," when the text is a data URL; an accepted type is exactly image/png or
// image/jpeg; a type the request named is sent lower-cased, image/jpg as image/jpeg.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/works/album_upload.h"

namespace velkin {
namespace {

std::string_view takePart(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

void check(std::string_view input) {
  std::string_view rest = input;
  const std::string_view type = takePart(rest);
  const std::string_view data = takePart(rest);
  const std::string_view dataURL = rest;
  const AlbumUpload upload = albumUploadFrom(type, data, dataURL);

  const std::string_view source = trimSpace(data).empty() ? trimSpace(dataURL) : trimSpace(data);
  FUZZ_CHECK(source.find(upload.data) != std::string_view::npos, "data {} is not from {}", fuzz::excerpt(upload.data),
             fuzz::excerpt(source));
  const std::size_t marker = source.find(";base64,");
  if (startsWith(source, "data:") && marker != std::string_view::npos) {
    FUZZ_CHECK(upload.data == source.substr(marker + 8), "data URL {} sent as {}", fuzz::excerpt(source),
               fuzz::excerpt(upload.data));
  }
  if (acceptedAlbumImageType(upload.contentType)) {
    FUZZ_CHECK(upload.contentType == "image/png" || upload.contentType == "image/jpeg", "accepted {}",
               fuzz::excerpt(upload.contentType));
  }
  const std::string named = toLowerUnicode(trimSpace(type));
  if (!named.empty()) {
    FUZZ_CHECK(upload.contentType == (named == "image/jpg" ? "image/jpeg" : named), "type {} sent as {}",
               fuzz::excerpt(type), fuzz::excerpt(upload.contentType));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkin::check(velkin::fuzz::asText(data, size));
  return 0;
}
