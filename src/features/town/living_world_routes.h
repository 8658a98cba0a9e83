// The living world's three partner routes, one handler over a table of three rows:
//
//   "/api/v05/living-town"  -> "/api/phone/v05/living-town"   body cap 128 KiB, POST 6 s
//   "/api/v05/inner-spark"  -> "/api/phone/v05/inner-spark"   body cap 128 KiB, POST 6 s
//   "/api/v05/home-craft"   -> "/api/phone/v05/home-craft"    body cap 512 KiB, POST 8 s (postcards)
//
// GET: probe the day service (240 ms) -> read the route's document (4 s) -> the living-world
//   privacy walk (living_world_privacy.h), `available` set true, written with the day service's
//   own status (a 400 or 409 document keeps it). A closed port, a failed read, no object, 404 or
//   a status of 500 and above: the offline reply.
// POST: the page's CSRF header (403 FORBIDDEN_CSRF) -> the body, exactly one JSON object within the
//   route's cap (400 BAD_JSON) -> `action`, a non-blank string (400 MISSING_ACTION) -> the route's
//   payload builder, whose refusals answer before the day service is asked, so also while it is
//   down -> probe -> post the built object -> the walk, written with the day service's status.
//   A closed port, a failed post or no object: the offline reply. Nothing is retried here.
// Other methods, HEAD included: 405 {ok: false, error and reason "METHOD_NOT_ALLOWED"}.
//
// Offline reply, HTTP 200: {ok: false, available: false, status: "unavailable", reason_code:
// "UPSTREAM_UNAVAILABLE", reason: <the route's sentence>, llm_calls: 0, data: {}}.
// Every reply goes through writePartnerV07JSON. The handlers keep no state.
#pragma once

#include <string_view>

namespace velkin {

class Desktop;
class ReplyWriter;
class RouteTable;
struct Request;

// What the LAN phone server's routes share with these (same folder):
// The offline reply above with the caller's sentence.
void writeV05LivingWorldOffline(ReplyWriter& w, std::string_view reason);
// The trimmed "X-Velkin-CSRF" header equals the page's token (a blank token lets it pass).
bool v05CarriesPageToken(const Desktop& desk, const Request& r);

// Adds the three patterns, each with its body cap from the partner side routes (partner_route_table.h).
void registerV05LivingWorldRoutes(RouteTable& table);

}  // namespace velkin
