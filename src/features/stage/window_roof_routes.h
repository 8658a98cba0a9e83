// The window roof's two local routes, mounted among the desktop's own families:
//
//   /api/v05/window-roof      GET the state reply (optics, alarm, tin box, cup); POST one action:
//                             sip_sill_cup, set_light_lock, store_tin_memo, dismiss_tin_memo (open
//                             to paired sessions), sync_bedtime_dwm, set_bedtime_alarm,
//                             toggle_ceiling_cord (this computer only)
//   /api/v05/window-roof/pad  GET the pad; POST save_outer_draft, fold_into_room,
//                             retract_from_room (this computer only, reads included)
//
// Both bodies: one JSON object of at most 16,384 bytes. Every POST passes the route's own CSRF
// check first. No language model is called (llm_calls 0 in every reply). A failed request leaves
// the state files as they were.
#pragma once

namespace velkin {

class RouteTable;

void registerV05WindowRoofRoutes(RouteTable& table);

}  // namespace velkin
