// The frame of the /api/v08 partner routes (composable body, emergent echoes, encounters, living
// traces). A route is one record (V08Route) and one binding (bindV08Route); the frame does the
// rest in a fixed order, and every reply goes through writePartnerV07JSON. GET and POST are
// served; any other method gets 405 {ok: false, error and reason "METHOD_NOT_ALLOWED"}.
//
// GET:  probe the day-service port (240 ms; closed: the unavailable reply, HTTP 200) -> read the
//       phone path (5 s) -> v02WriteUpstreamResult with the route's sentence, scrubber and kind.
// POST, the first failing step answers:
//   1. the body is exactly one JSON object within the row's cap      400 error+reason BAD_JSON
//   2. a string action, trimmed and not empty (v02ExtractAction)      400 error+reason MISSING_ACTION
//   3. no top-level key on the route's forbidden list, whatever the
//      action                                                         400 error+reason INVALID_FIELDS
//   4. the action is one of the route's, compared exactly             403 the subject-only code, or
//                                                                         reason FORBIDDEN_PARTNER_ACTION
//   5. the action's own checks                                        the check's refusal (as a rule
//                                                                         400 {ok: false, reason: code})
//   6. a new request: action, the checked members, operation_key (mintOpKey with the action's
//      prefix; none without one). Nothing else of the partner's body is sent.
//   7. probe the port (closed: the unavailable reply, HTTP 200)
//   8. post it to the phone path within the action's time limit
//   9. v08WriteActionResult: always HTTP 200.
#pragma once

#include "common/json.h"
#include "living/kit/partner_envelope.h"
#include "living/kit/partner_refusal.h"
#include "living/kit/phone_types.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velkin {

class Desktop;
class PartnerRouteBindings;

// An action's own checks of the partner's body: refuses, or adds the cleaned members to the
// request (which already holds the action).
using V08Check = std::optional<PartnerRefusal> (*)(const Json& body, Json& request);

struct V08Action {
  std::string_view name{};
  V08Check check = nullptr;
  std::string_view keyPrefix{};  // the operation key's prefix; empty: the request carries none
  std::chrono::milliseconds limit{5000};
};

// An action that only the companion performs: 403 {ok: false, error and reason: code}.
struct V08SubjectOnlyAction {
  std::string_view name{};
  std::string_view code{};
};

struct V08Route {
  std::string_view pattern{};      // "/api/v08/<feature>"
  std::string_view phonePath{};    // read and written
  std::string_view unavailable{};  // the sentence of the unavailable reply
  std::string_view kind{};         // the envelope's kind key
  std::string (*forbiddenField)(const Json& request) = nullptr;  // "" when the request has none
  std::vector<V08Action> actions{};
  std::vector<V08SubjectOnlyAction> subjectOnly{};
  PartnerScrub scrub = nullptr;
};

// Steps 2 to 6 of a POST on a decoded body: the matched action with its new request, or the
// refusal to write.
struct V08Rebuilt {
  const V08Action* action = nullptr;
  Json request{};
};
std::variant<V08Rebuilt, PartnerRefusal> rebuildV08Request(const V08Route& route, const Json& body);

// The one result writer of the routes' POSTs, always HTTP 200:
//  - a failed call, a status of 500 or more, or no document: the unavailable reply;
//  - a 404 whose reason_code (trimmed, upper-cased) is empty, NOT_FOUND or ROUTE_NOT_FOUND: the same;
//  - an ok that is the boolean false, or a status of 400 or more: the refusal {ok: false, reason:
//    the trimmed reason, else the trimmed reason_code, else "操作未完成"; reason_code: the trimmed
//    code when there is one}, which does not pass the scrubber;
//  - otherwise the partner envelope (v02BuildPartnerEnvelope) with the route's kind and scrubber.
// A refusal is never shown as a success: a 409 or 422 without an ok false is a refusal too.
void v08WriteActionResult(ReplyWriter& w, const PhoneReply& upstream, const V08Route& route);

// Serves one request of the route; POST bodies are read under bodyCap.
void serveV08Route(Desktop& desk, const Request& r, ReplyWriter& w, const V08Route& route, std::size_t bodyCap);

// Binds the route's handler to its row of the partner route table, with the row's body cap. The
// route must outlive the bindings.
void bindV08Route(PartnerRouteBindings& bindings, const V08Route& route);

}  // namespace velkin
