// /api/v05/living/control: look at the companion's autonomous life and steer it.
//
// GET: {"ok": true, "window_busy", "last_window" (null before the first grant)}, with "living"
// (GET /api/phone/living) when the day port answers. POST {"action", "duration_seconds",
// "max_new_requests"} (one JSON object, 4 MiB at most; otherwise 400 BAD_JSON): the start
// sequence runs first when the day port is closed; then "pause"/"resume" (phone API, else the
// living module's set_paused inside the distribution), "window" (one bounded living window on a
// task of its own, granted at once), "stop" (phone API, else the backend's stop script); any
// other action answers ok false with "不支持的自主生活操作：<action>". Every outcome but a bad
// body (400) and another method (405) answers 200.
#pragma once

namespace velkin {

class PartnerRouteBindings;

// Binds the route's row of the partner table (registered by registerV05ExtraRoutes).
void registerLivingControlRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
