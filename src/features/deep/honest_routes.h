// The honest-envelope routes: the honest-UX route and the two wave-B routes, served by one
// handler frame with each route's phone path, sentence, payload builder, kind and scrubber.
//
//   /api/v07/v02-honest-ux        -> /api/phone/v02/honest-ux        honest_ux       (partner table row)
//   /api/v07/v02-ecology-growth   -> /api/phone/v02/ecology-growth   ecology_growth  (registered itself)
//   /api/v07/v02-world-lineage    -> /api/phone/v02/world-lineage    world_lineage   (registered itself)
//
//   GET    probe the day service (240 ms) -> GET the phone path (5 s) -> the honest writer
//   POST   the page's token again, trimmed, in constant time (403 FORBIDDEN_CSRF, before the
//          body is read) -> one JSON object of at most 131,072 bytes (400 BAD_JSON) -> a string
//          action (400 MISSING_ACTION) -> the route's builder -> probe -> POST (6 s) -> the writer
//   other  405 {ok: false, error and reason METHOD_NOT_ALLOWED}
// Local refusals carry error and reason; field refusals reason only. A day service that does not
// answer the probe gives the unavailable form, also for a POST that passed every check.
#pragma once

#include "features/deep/honest_envelope.h"
#include "features/deep/honest_payloads.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <string_view>

namespace velkin {

class Desktop;
class PartnerRouteBindings;
class RouteTable;

struct HonestEndpoint {
  std::string_view pattern;
  std::string_view phonePath;
  HonestPayloadBuilder build = nullptr;
  HonestEnvelope envelope;
};

const HonestEndpoint& v02HonestUXEndpoint();
const HonestEndpoint& v02EcologyGrowthEndpoint();
const HonestEndpoint& v02WorldLineageEndpoint();

// The page's token, trimmed, against the desktop's: lengths first, then the bytes in constant time.
bool carriesDesktopCSRF(const Desktop& desk, const Request& r);

void handleV02WaveBEndpoint(Desktop& desk, const Request& r, ReplyWriter& w, const HonestEndpoint& endpoint);
void handleV02HonestUX(Desktop& desk, const Request& r, ReplyWriter& w);
void handleV02EcologyGrowth(Desktop& desk, const Request& r, ReplyWriter& w);
void handleV02WorldLineage(Desktop& desk, const Request& r, ReplyWriter& w);

// Binds the honest-UX handler to its row of the partner table (its cap is in the table).
void registerHonestRoutes(PartnerRouteBindings& bindings);
// Adds the two wave-B routes with the handler's own cap, so that no body within it is cut before.
void registerV02WaveBRoutes(RouteTable& table);

}  // namespace velkin
