/*
 * Reduces the three ways a request can carry an image to one type and one base64 text.
 */
#include "features/works/album_upload.h"

#include "common/text.h"

namespace velkin {

namespace {

constexpr std::string_view kDataScheme = "data:";
constexpr std::string_view kBase64Marker = ";base64,";

}  // namespace

AlbumUpload albumUploadFrom(std::string_view contentType, std::string_view data, std::string_view dataURL) {
  AlbumUpload upload{toLowerUnicode(trimSpace(contentType)), trimmed(data)};
  if (upload.data.empty()) upload.data = trimmed(dataURL);
  const std::size_t marker = upload.data.find(kBase64Marker);
  // For "data:image/png;base64,AAAA" the marker is at 14, so the type is the 9 characters from 5
  // and the erase takes 22, leaving "AAAA". The type must be read before that erase.
  if (startsWith(upload.data, kDataScheme) && marker != std::string::npos) {
    if (upload.contentType.empty()) upload.contentType = upload.data.substr(kDataScheme.size(), marker - kDataScheme.size());
    upload.data.erase(0, marker + kBase64Marker.size());
  }
  if (upload.contentType == "image/jpg") upload.contentType = "image/jpeg";
  return upload;
}

bool acceptedAlbumImageType(std::string_view type) { return type == "image/png" || type == "image/jpeg"; }

}  // namespace velkin
