// The common flow of the two v0.9 partner routes, driven by one descriptor per route.
//
//   GET    probe the day service (240 ms) -> the route's phone path, without the page's query
//          (readLimit) -> the result writer, language-model mode off
//   POST   decode under the route table's cap (BAD_JSON) -> the common guards (agency_guards.h) -> the allow-list, exact and
//          case-sensitive (403 FORBIDDEN_PARTNER_ACTION) -> expected_revision, where the route
//          takes it -> the action's checks -> probe -> POST of the rebuilt body with a new
//          operation key (writeLimit, or llmLimit for an action that asks the language model)
//          -> the result writer
//   other  405 METHOD_NOT_ALLOWED in the guard error form
// Everything a POST is refused for is answered before the probe, so also while the day service
// is down. The body sent upstream holds action, operation_key and the cleaned fields, nothing
// the page sent besides.
#pragma once

#include <chrono>
#include <span>
#include <string_view>

#include "common/json.h"
#include "features/town/agency_fields.h"
#include "features/town/agency_result_writer.h"
#include "server/reply_writer.h"
#include "server/request.h"

namespace velkin {

class Desktop;

struct AgencyAction {
  std::string_view name;
  AgencyBuild (*check)(const Json& body);
};

struct AgencyRoute {
  std::string_view pattern;    // "/api/v09/..."
  std::string_view phonePath;  // the day service's path, GET and POST
  std::string_view keyPrefix;  // of the operation keys (mintOpKey)
  AgencyReplyForm form;
  std::span<const AgencyAction> actions;  // the partner's allow-list with each action's checks
  bool takesExpectedRevision = false;     // forwards expected_revision (0 to 1,000,000,000)
  std::chrono::milliseconds readLimit{5000};
  std::chrono::milliseconds writeLimit{5000};
  std::chrono::milliseconds llmLimit{45000};
};

// The upstream request of a decoded POST body (without operation_key), or its refusal.
AgencyBuild v09AgencyUpstreamRequest(const AgencyRoute& route, Json body);

// Serves one request of the route.
void serveAgencyRoute(Desktop& desk, const Request& r, ReplyWriter& w, const AgencyRoute& route);

}  // namespace velkin
