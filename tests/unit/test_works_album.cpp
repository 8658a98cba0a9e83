// What an album import sends as its image, from the request's type, data and data URL, and
// which types the album takes.
#include "features/works/album_upload.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(AlbumUpload, TypeAndDataFromTheRequest) {
  const struct {
    const char* contentType;
    const char* data;
    const char* dataURL;
    const char* sentType;
    const char* sentData;
    bool accepted;
  } cases[] = {
      // A data URL names the type; image/jpg is image/jpeg.
      {"", "", "data:image/jpg;base64,/9j/4AAQ", "image/jpeg", "/9j/4AAQ", true},
      {"", "", " data:image/png;base64,iVBORw0K ", "image/png", "iVBORw0K", true},
      // The data URL's type is taken as written: in capitals it is refused.
      {"", "", "data:IMAGE/PNG;base64,iVBORw0K", "IMAGE/PNG", "iVBORw0K", false},
      // content_type is lower-cased, and wins over a data URL's type.
      {"IMAGE/PNG", "iVBORw0K", "", "image/png", "iVBORw0K", true},
      {" Image/JPG ", "data:image/png;base64,iVBORw0K", "", "image/jpeg", "iVBORw0K", true},
      // data wins over data_url unless blank.
      {"", "iVBORw0K", "data:image/png;base64,AAAA", "", "iVBORw0K", false},
      {"image/png", "  ", "data:image/png;base64,AAAA", "image/png", "AAAA", true},
      // Anything else than "data:...;base64," goes as it came.
      {"image/png", "data:image/png,iVBORw0K", "", "image/png", "data:image/png,iVBORw0K", true},
      {"image/png", "xdata:image/png;base64,AA", "", "image/png", "xdata:image/png;base64,AA", true},
      {"", "data:;base64,AAAA", "", "", "AAAA", false},
      {"image/gif", "R0lGODlh", "", "image/gif", "R0lGODlh", false},
      {"image/png", "", "", "image/png", "", true},
      {"", "", "", "", "", false},
  };
  for (const auto& c : cases) {
    const AlbumUpload upload = albumUploadFrom(c.contentType, c.data, c.dataURL);
    const std::string label = std::string(c.contentType) + " | " + c.data + " | " + c.dataURL;
    EXPECT_EQ(upload.contentType, c.sentType) << label;
    EXPECT_EQ(upload.data, c.sentData) << label;
    EXPECT_EQ(acceptedAlbumImageType(upload.contentType), c.accepted) << label;
  }
}

}  // namespace
}  // namespace velkin
