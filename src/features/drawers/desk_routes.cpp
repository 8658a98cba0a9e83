/*
 * Answers the desk route by describing it to the v07 frame as a table: where to read, which codes
 * to give on failure, how to cut the notes, and finishDesk to shape the door members of the reply.
 */
#include "features/drawers/desk_routes.h"

#include "features/drawers/view/drawer_scrub.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

namespace velkin {

namespace {

void finishDesk(Json& reply, const Json* presence) {
  if (presence == nullptr) {
    // door_reason_code is not touched here: reasonMember names it as the place for the frame's
    // failure code.
    reply["door_sign"] = nullptr;
    reply["door_status"] = "unavailable";
    return;
  }
  for (const char* key : {"door_sign", "door_status", "door_reason_code"}) {
    reply[key] = jsonMemberOrNull(*presence, key);
  }
}

const V07Family kDesk = {
    .pattern = "/api/v07/desk",
    .tag = "DESK",
    .member = "presence",
    .read = {.codes = V07DrawerReadCodes{.unreachable = "DESK_PRESENCE_UNREACHABLE", .refused = "DESK_PRESENCE_REFUSED"},
             .phonePath = kDeskPresencePath,
             .wholeDocumentWhenNoData = true,
             .sections = {{"notes", kDeskNotesPath, scrubPartnerDeskNotes}},
             .reasonMember = "door_reason_code",
             .finish = finishDesk},
    .write = V07GetOnly{},
};

}  // namespace

void bindDeskRoute(PartnerRouteBindings& bindings) { bindV07Family(bindings, kDesk); }

}  // namespace velkin
