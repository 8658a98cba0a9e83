// The room display's reply: what stands in the companion's room as the user may see it.
//
//   GET /api/v07/room-display   always 200 (any other method: 405 {ok: false, error:
//        "METHOD_NOT_ALLOWED", reason: "仅支持 GET 请求"}). Eight keys are always there with their
//        start values: ok true, shelf_items [], desk_reading {}, wall_photos [], day_footprints [],
//        workbench {}, shared_palettes [], keepsakes []; desk_presence joins them when the desk
//        presence answered. The day port is probed (240 ms); closed: the start reply. Open: ten
//        phone reads (2.5 s each) as tasks of the outreach's TaskGroup, joined, and the world
//        package bundle in its own task, waited for 350 ms more (a late one is dropped with its
//        task). When no project is on the desk and some read answered at all, the projects list
//        is read with what is left of 3.2 s (at most 2 s; skipped under 200 ms). The reply then
//        passes the privacy walk of writePartnerV07JSON. No upstream error text reaches the page.
#pragma once

#include "common/json.h"
#include "features/outreach/room_extras.h"
#include "living/kit/phone_types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velkin {

class Desktop;
class ReplyWriter;
struct Request;

// The ten reads, in the order the handler starts them.
struct RoomDisplayReads {
  PhoneReply inventory;
  PhoneReply world;
  PhoneReply material;
  PhoneReply deskPresence;
  PhoneReply album;
  PhoneReply decisions;
  PhoneReply todayStory;
  PhoneReply workbench;
  PhoneReply crossmodal;
  PhoneReply keepsakes;
};

// Their phone paths, in the same order.
const std::vector<std::string>& roomDisplayPaths();

// The reply with its eight start values.
Json roomDisplayStart();

// What the shaping may still ask for: the projects list (nullopt when there is no time left for
// it) and the local action receipts.
struct RoomDisplayLookups {
  std::function<std::optional<PhoneReply>()> projects;
  std::function<std::vector<ActionReceiptEntry>()> receipts;
};

// The whole reply from the reads and the package bundle (null when it failed or came late).
Json shapeRoomDisplay(const RoomDisplayReads& reads, const Json* bundle, const RoomDisplayLookups& lookups);

void handleV07RoomDisplay(Desktop& desk, const Request& r, ReplyWriter& w);

}  // namespace velkin
