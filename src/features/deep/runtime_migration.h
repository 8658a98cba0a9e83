// The runtime route: one handler for three local paths in two groups, chosen by the exact path.
//
//   group               local paths                                   phone path first  fallback
//   runtime migration   /api/v07/v02-runtime-migration                runtime-migration GET only: governance
//   governance          /api/v02/governance, /api/v07/v02-governance  governance        GET and POST: runtime-migration
//
// GET, governance group: a transport error, any 404 or no document from the governance path
// falls back on the runtime path, whose result is written whatever it is.
// GET, runtime group: a 404 tries the governance path, whose document is kept only when it came
// with 200; otherwise the first 404 is written.
// POST, governance group: a transport error, no document or a route-missing 404 posts the same
// payload, same operation key and without new_model, to the runtime path.
// A POST's result passes v02WriteDeepPostRejection (deep_route.h) before the writer below, so an
// answer of 400 to 499 without ok false is a rejection too; its 404s stay with the writer.
#pragma once

#include "features/deep/deep_route.h"
#include "living/kit/phone_types.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <string_view>

namespace velkin {

class Desktop;

// True for the two governance paths, compared exactly.
bool isV02GovernancePath(std::string_view path);

// Writes one phone result of the runtime route: the unavailable reply for a transport error, a
// 5xx, no document or a route-missing 404; a 404 with its own code as 404 {ok: false, reason,
// reason_code} through the runtime scrubber; an answer as the runtime_migration envelope whose
// governance member repeats data; a rejection as v02WriteUpstreamResult writes it.
void v02WriteRuntimeMigrationResult(ReplyWriter& w, const PhoneReply& reply);

// Serves one request of the runtime route (any of its three paths).
void serveRuntimeMigration(Desktop& desk, const Request& r, ReplyWriter& w, const DeepRoute& route);

}  // namespace velkin
