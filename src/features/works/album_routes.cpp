// The album and the companion's camera:
//   /api/v05/album/import  POST  {caption, content_type, data, data_url}: a PNG or JPEG into the
//                                album (album_upload.h says which type and text are sent)
//   /api/v05/camera        POST  {scene, caption}: the camera pictures the scene while the request
//                                waits, up to 8 minutes
//   /api/v05/album/image   any   ?id=  the image's bytes, or a plain-text error
//
// The image route is a byte proxy, not a relay: a picture goes out with the day service's type
// when that is PNG or JPEG (else as PNG), cacheable for five minutes by this browser only, and
// never sniffed. Every failure is one line of plain text: 400 for an id that may not reach a path,
// the day service's status when it refused (4xx, 5xx), and 502 for everything else, an answer of
// 200 with no picture in it included.
#include "common/text.h"
#include "features/works/album_upload.h"
#include "features/works/relay_frame.h"
#include "features/works/works_routes.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kCaptionRunes = 200;
constexpr std::size_t kSceneRunes = 800;

// ---- /api/v05/album/import ----

struct ImportBody {
  std::string caption, contentType, data, dataURL;
};

void bindFields(RecordFields& fields, ImportBody& b) {
  fields.add("caption", b.caption).add("content_type", b.contentType).add("data", b.data).add("data_url", b.dataURL);
}

void handleImport(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  ImportBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  AlbumUpload upload = albumUploadFrom(b.contentType, b.data, b.dataURL);
  if (!acceptedAlbumImageType(upload.contentType)) return writeRelayRefusal(w, "仅支持 PNG 或 JPEG 格式图片");
  if (upload.data.empty()) return writeRelayRefusal(w, "图片数据为空");
  Json upstream{{"caption", truncateRunes(trimSpace(b.caption), kCaptionRunes)},
                {"content_type", std::move(upload.contentType)},
                {"data", std::move(upload.data)}};
  writePhoneRelayReply(w, relayWrite(desk, kAlbumImagesPath, std::move(upstream), "desk-album", 15s));
}

// ---- /api/v05/camera ----

struct CameraBody {
  std::string scene, caption;
};

void bindFields(RecordFields& fields, CameraBody& b) { fields.add("scene", b.scene).add("caption", b.caption); }

void handleCamera(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  CameraBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const std::string_view scene = trimSpace(b.scene);
  if (scene.empty()) return writeRelayRefusal(w, "请填写想要拍摄的场景描述");
  const Json upstream{{"scene", truncateRunes(scene, kSceneRunes)},
                      {"caption", truncateRunes(trimSpace(b.caption), kCaptionRunes)}};
  writePhoneRelayReply(w, relayWrite(desk, kCameraPath, upstream, "desk-cam", 480s));
}

// ---- /api/v05/album/image ----

void writePlainText(ReplyWriter& w, int status, std::string_view message) {
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.setHeader("Cache-Control", "no-store");
  w.send(status, std::string(message) + "\n");
}

std::string servedImageType(std::string_view dayServiceType) {
  return dayServiceType == "image/jpeg" ? "image/jpeg" : "image/png";
}

void handleImage(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t) {
  const auto id = relayPathID(relayQuery(r, "id"));
  if (!id) return writePlainText(w, 400, "invalid artifact id");
  PhoneRawReply image = desk.phone().phoneGetRaw(phoneItemPath(kAlbumPath, *id) + "/image", 8s);
  if (image.failed() || image.status != 200 || image.body.empty()) {
    const bool refused = image.status >= 400 && image.status <= 599;
    return writePlainText(w, refused ? image.status : 502, "image unavailable");
  }
  w.setHeader("Content-Type", servedImageType(image.contentType));
  w.setHeader("Cache-Control", "private, max-age=300");
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.send(200, std::move(image.body));
}

}  // namespace

void registerAlbumRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/album/import", handleImport);
  bindRelay(bindings, "/api/v05/camera", handleCamera);
  bindRelay(bindings, "/api/v05/album/image", handleImage);
}

}  // namespace velkin
