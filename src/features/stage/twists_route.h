// /api/v05-stage/twists: the room stage's small twists, computed by rules and tables (no language
// model: every GET says llm_calls 0).
//
// GET: the moon phase, the season pulse, the corner diner's chalkboard, the street scene, the
// shortwave callsign of the day, the runtime's realism receipt and the ink-dial mode. The day
// port is probed (240 ms); closed, the offline texts are answered at once. Open, four reads run as
// parallel tasks, 1.5 s each: the runtime-migration document, the world, the neighbourhood (v04,
// else the older path in 300 ms) and the home (else the home window in 300 ms). A failed read
// only leaves its document absent; the reply is 200 either way. The neighbourhood passes its
// family scrubber and the two privacy passes before anything is derived from it.
//
// POST (the body's first JSON value, cap 131,072 bytes; a longer body counts when its object is
// complete within the cap; else 400 INVALID_JSON), by the trimmed, lower-cased action:
//  - paper_lot: logs the draw (paper_lots.h) -> {ok, chosen, mode, recorded};
//  - set_ink_dial: the trimmed mode (case kept; else 400 INVALID_INK_DIAL) is saved (ink_dial.h)
//    and, with the day service up, sent as its budget mode (2 s) -> {ok, ink_dial_mode,
//    budget_mode, budget_synced}. A dial that could not be saved answers {ok false, reason
//    "烟火档位未能保存：<error>"} and sends nothing;
//  - decode_callsign -> {ok, decoded} or 400 CALLSIGN_CRC_OR_FORMAT_ERROR;
//  - validate_svg_skin -> {ok: valid, valid, reason};
//  - anything else: 400 UNKNOWN_ACTION.
// Every reply goes through writePartnerV07JSON; other methods (HEAD too) get 405
// METHOD_NOT_ALLOWED.
#pragma once

#include "common/clock.h"

namespace velkin {

class Desktop;
class PartnerRouteBindings;
class ReplyWriter;
struct Request;

void bindStageTwistsRoute(PartnerRouteBindings& bindings);

// The route with the moment it works on given (the bound handler passes the clock's now).
void handleV05StageTwistsAt(Desktop& desk, const Request& r, ReplyWriter& w, SystemTime now);

}  // namespace velkin
