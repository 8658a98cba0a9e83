// GET /api/v07/desk: the door sign of the companion's home, the shared desk and the notes lying
// on it, on the v07 frame (every other method 405). The reply, always 200 with ok true:
//   supported true: door_sign, door_status, door_reason_code copied from the presence object (the
//     presence document's data, else the whole document), presence, notes
//     (scrubPartnerDeskNotes of the notes' data, or null);
//   supported false: door_sign null, door_status "unavailable", door_reason_code the failure code
//     ("DAY_PORT_OFFLINE", "DESK_API_NOT_DEPLOYED", "DESK_PRESENCE_UNREACHABLE", the presence
//     document's reason_code or "DESK_PRESENCE_REFUSED"), presence and notes null.
// There is no reason_code member: the door's code stands in its place.
#pragma once

namespace velkin {

class PartnerRouteBindings;

void bindDeskRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
