// The deep route family: five partner proxies over the day service's "/api/phone/v02/" paths
// (agency depth, cross-modal perception, runtime migration and governance, common ground, recall
// projection), each described by one DeepRoute record and served by one flow.
//
//   GET    probe the day service (240 ms) -> GET the phone path (5 s by default) -> v02WriteUpstreamResult
//          with the route's scrubber and kind (the runtime route: runtime_migration.h)
//   POST   decode (the route table's cap; 400 BAD_JSON) -> the action (400 MISSING_ACTION, or the route's default
//          for a missing one) -> the companion's reserved actions (403 FORBIDDEN_PARTNER_ACTION,
//          whatever the case or padding) -> the route's action, exact and case-sensitive (403
//          likewise) -> its field rules (deep_fields.h) -> probe -> POST of the rebuilt payload
//          with a fresh operation key (the common ground's clarification: a second POST of its
//          specific payload when the first is refused as unknown or malformed) -> the result
//          writer, after v02WriteDeepPostRejection
//   other  405 {"ok": false, "error": "METHOD_NOT_ALLOWED", "reason": "METHOD_NOT_ALLOWED"}
// Everything a POST is refused for is answered before the probe, so also while the day service
// is down, and nothing of a refused request reaches it. Every reply is written through
// writePartnerV07JSON.
#pragma once

#include "common/json.h"
#include "features/deep/deep_fields.h"
#include "living/kit/partner_envelope.h"
#include "living/kit/phone_types.h"
#include "living/runtime/day_timings.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <chrono>
#include <optional>
#include <span>
#include <string_view>

namespace velkin {

class Desktop;

// Where the request came in: the runtime route tells its two groups apart by the local path.
struct DeepCall {
  bool governance = false;  // "/api/v02/governance" or "/api/v07/v02-governance"
};

// An action's builder reads the request body; it may move a large member (an image) out of it
// into the payload instead of copying it.
struct DeepAction {
  std::string_view name;  // canonical, as the page sends it
  DeepBuild (*build)(Json& body, const DeepCall& call);
  bool operationKey = true;  // the payload carries a fresh operation key
};

// Which of the companion's reserved sets the route refuses.
enum class DeepReserved { closureOnly, all };

// One of the day timings' limits.
using DeepLimit = std::chrono::milliseconds DayTimings::*;

struct DeepRoute {
  std::string_view pattern{};    // the local path the family binds
  std::string_view phonePath{};  // "/api/phone/v02/..."
  std::string_view kind{};     // the envelope's member beside data
  PartnerScrub scrub = nullptr;
  std::string_view unavailable{};  // the route's sentence when its module is not connected
  std::string_view keyPrefix{};  // of the operation keys
  DeepReserved reserved = DeepReserved::all;
  std::string_view emptyAction{};  // a missing, null or empty action becomes this; empty: refused
  std::span<const DeepAction> actions{};  // none: the route takes no POST
  // Which of the day runtime's timings bound the route's reads and writes.
  DeepLimit readLimit = &DayTimings::deepReadLimit;
  DeepLimit postLimit = &DayTimings::deepPostLimit;
};

// The route's read and write limits as the desktop's day timings give them.
std::chrono::milliseconds deepReadLimit(const Desktop& desk, const DeepRoute& route);
std::chrono::milliseconds deepPostLimit(const Desktop& desk, const DeepRoute& route);

// A POST the pipeline accepted: the canonical action, the payload to send and, for the common
// ground's clarification, the specific payload to send when the first is refused as unknown.
struct DeepPost {
  std::string action;
  Json payload;
  std::optional<Json> fallback;
};
using DeepPostBuild = std::variant<DeepPost, PartnerRefusal>;

// The pipeline of a decoded POST body up to the payload (operation key included), or its refusal.
// The body is the request's own: a builder may move members out of it.
DeepPostBuild v02DeepUpstreamRequest(const DeepRoute& route, Json& body, const DeepCall& call);

// The first step of writing a POST's result: an answer of 400 to 499 whose ok is not the boolean
// false is a refusal all the same, written as the route's rejection (reason, else reason_code,
// else UPSTREAM_REJECTED; the status passed on for 400, 403, 409 and 429, else 200). Returns
// false, writing nothing, for every other result, and for the 404s the result writer answers
// itself: a route-missing 404 and, with keepSpecific404, any 404 (the runtime writer's own rule).
bool v02WriteDeepPostRejection(ReplyWriter& w, const PhoneReply& reply, const DeepRoute& route, bool keepSpecific404);

// The common ground's re-post rule, on the first answer as received: ok is the boolean false and
// either its reason_code (else error_code) speaks of something UNKNOWN or the status is 400.
bool v02ClarifyRefusedAsUnknown(const PhoneReply& reply);
// The method check and the decode, shared by every route: the decoded POST body, or nothing when
// a reply has been written.
std::optional<DeepPost> readDeepPost(const Request& r, ReplyWriter& w, const DeepRoute& route, const DeepCall& call);
// The methods the route takes (GET, and POST unless it has no actions); false when a 405 was written.
bool deepMethodAllowed(const Request& r, ReplyWriter& w, const DeepRoute& route);

// Serves one request of a route that answers with the family's own writer (all but runtime).
void serveDeepRoute(Desktop& desk, const Request& r, ReplyWriter& w, const DeepRoute& route);

}  // namespace velkin
