// The image an album import sends: its content type and its base64 text, taken from the request's
// content_type, data and data_url. The base64 text is never decoded or judged here: the day
// service does that.
//
//   type   content_type, trimmed and lower-cased
//   data   data trimmed, or data_url trimmed when data is blank
//   a data URL ("data:<type>;base64,<text>") gives its text after ";base64,", and its type, as
//          written (not lower-cased), when the request named none
//   "image/jpg" is "image/jpeg"
#pragma once

#include <string>
#include <string_view>

namespace velkin {

struct AlbumUpload {
  std::string contentType;
  std::string data;
};

AlbumUpload albumUploadFrom(std::string_view contentType, std::string_view data, std::string_view dataURL);

// The two types the album takes: "image/png" and "image/jpeg", exactly.
bool acceptedAlbumImageType(std::string_view type);

}  // namespace velkin
