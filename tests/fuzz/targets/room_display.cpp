// The room display shaped from day-service documents: the input, when it is a JSON object, is the
// reply of all ten reads at once, the projects list and the world package bundle.
//
// Holds: the eight keys are present with their types (ok true; shelf, wall, footprints, palettes
// and keepsakes lists; desk and workbench objects), every shelf item has a string id and a
// non-empty name, at most ten footprints come from the story and decisions, every wall photo's
// address is the album image route with an escaped id, every shared palette is an object shared
// with the room without a file path, and after the privacy pass the route's writer makes no key
// anywhere is one the partner may not see.
#include "fuzz_target.h"
#include "partner_views.h"

#include "common/json.h"
#include "features/outreach/room_display.h"
#include "living/kit/privacy_filter.h"

#include <string>

namespace velkin {
namespace {

void checkReply(const Json& reply) {
  FUZZ_CHECK(reply["ok"] == true, "ok");
  for (const char* key : {"shelf_items", "wall_photos", "day_footprints", "shared_palettes", "keepsakes"}) {
    FUZZ_CHECK(reply.contains(key) && reply[key].is_array(), "list {}", key);
  }
  for (const char* key : {"desk_reading", "workbench"}) {
    FUZZ_CHECK(reply.contains(key) && reply[key].is_object(), "object {}", key);
  }
  for (const Json& item : reply["shelf_items"]) {
    FUZZ_CHECK(item["id"].is_string() && item["name"].is_string() && !item["name"].get<std::string>().empty(),
               "shelf item {}", item.dump());
  }
  FUZZ_CHECK(reply["day_footprints"].size() <= 10, "footprints {}", reply["day_footprints"].size());
  FUZZ_CHECK(reply["wall_photos"].size() <= 4, "wall");
  for (const Json& palette : reply["shared_palettes"]) {
    FUZZ_CHECK(palette.is_object() && palette.value("share_with_room", Json()) == true, "palette {}", palette.dump());
    FUZZ_CHECK(!palette.contains("image_path") && !palette.contains("path"), "palette path {}", palette.dump());
  }
  for (const Json& photo : reply["wall_photos"]) {
    const std::string url = photo["image_url"].get<std::string>();
    FUZZ_CHECK(url.rfind("/api/v05/album/image?id=", 0) == 0, "url {}", url);
    FUZZ_CHECK(url.find_first_of("&#/ ", 24) == std::string::npos, "unescaped url {}", url);
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  using fuzz::checkNoPrivateKey;
  const Result<Json> parsed = parseJson(fuzz::asText(data, size));
  if (!parsed.ok() || !parsed->is_object()) return 0;
  const Json& doc = *parsed;
  const PhoneReply read{doc, 200, std::nullopt};
  const RoomDisplayReads reads{read, read, read, read, read, read, read, read, read, read};
  RoomDisplayLookups lookups;
  lookups.projects = [&read]() -> std::optional<PhoneReply> { return read; };
  const Json* bundle = jsonObject(doc, "bundle");
  const Json reply = scrubPartnerSubjectPrivacyDeepDepth(shapeRoomDisplay(reads, bundle, lookups), 0);
  checkReply(reply);
  checkNoPrivateKey(reply, "room");
  checkReply(scrubPartnerSubjectPrivacyDeepDepth(shapeRoomDisplay(reads, nullptr, {}), 0));
  return 0;
}
