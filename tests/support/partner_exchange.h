// One request to a partner route of a test desktop against the stand-in day service, with what
// reached the day service meanwhile: for the table tests of the partner families, whose cases are
// a scenario, a request, the reply and the bodies the day service received.
#pragma once

#include "common/json.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <string>
#include <vector>

namespace velkin {

struct PartnerExchange {
  int status = 0;
  Json reply;               // the reply body as JSON (discarded when it does not parse)
  std::vector<Json> posts;  // the JSON bodies the day service received by POST, oldest first
};

// Sets the stand-in's scenario, points the desktop at the stand-in (or, offline, at a closed
// port), sends the request with a JSON content type and collects the exchange.
PartnerExchange partnerExchange(DesktopServer& srv, DaySim& sim, const Json& scenario, bool offline,
                                const std::string& method, const std::string& target, const std::string& body);

// A POST to a partner route with exactly these headers, the JSON content type and the CSRF header
// (no session cookie unless the headers carry one), with the stand-in answering as it does.
PartnerExchange partnerPostWith(DesktopServer& srv, DaySim& sim, HeaderList headers, const std::string& target,
                                const std::string& body);

// Requests that do not come from this computer's own window, for the routes only the local
// deployer may use: a paired device, an allowed tailnet host (allowed on the desktop here), and a
// session forwarded for another address.
struct HeadersFrom {
  const char* name;
  HeaderList headers;
};
std::vector<HeadersFrom> headersFromElsewhere(DesktopServer& srv);
// This computer's own window, forwarded from loopback.
HeaderList localDeployerHeaders(DesktopServer& srv);

// The refusal those routes answer with 403.
Json deployerLocalOnlyRefusal();

// A scenario rule answering one method and path with a status and a JSON or text body.
Json phoneRule(const char* method, const char* path, int status, Json json);
Json phoneTextRule(const char* method, const char* path, int status, const char* text);

}  // namespace velkin
