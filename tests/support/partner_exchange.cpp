/*
 * Sends one request to the test desktop and returns the reply with the POST bodies that reached
 * the simulated day service. Both senders set the scenario and the day port, note the journal's
 * length, send, and then read the journal from that length on, so posts of earlier requests stay
 * out. The other functions build headers, a refusal body and scenario rules for test tables.
 */
#include "support/partner_exchange.h"

#include "support/raw_http.h"

namespace velkin {

namespace {

// The reply, and the bodies the day service received by POST since its journal held `before` entries.
PartnerExchange exchangeOf(const DaySim& sim, std::size_t before, const RawResponse& r) {
  // A reply that is not JSON becomes a discarded value; a posted body that is not JSON throws in
  // the loop below.
  PartnerExchange out{r.status, Json::parse(r.body, nullptr, false), {}};
  const std::vector<Json> journal = sim.journal();
  for (std::size_t i = before; i < journal.size(); ++i) {
    if (journal[i]["method"] == "POST") out.posts.push_back(Json::parse(journal[i]["body"].get<std::string>()));
  }
  return out;
}

}  // namespace

PartnerExchange partnerExchange(DesktopServer& srv, DaySim& sim, const Json& scenario, bool offline,
                                const std::string& method, const std::string& target, const std::string& body) {
  sim.setScenario(scenario);
  srv.setDayPort(offline ? closedLoopbackPort() : sim.port());
  // Must be read before the request goes out, or the request's own posts would be skipped.
  const std::size_t before = sim.journal().size();
  return exchangeOf(sim, before, srv.request(method, target, {{"Content-Type", "application/json"}}, body));
}

PartnerExchange partnerPostWith(DesktopServer& srv, DaySim& sim, HeaderList headers, const std::string& target,
                                const std::string& body) {
  sim.setScenario(Json::object());
  srv.setDayPort(sim.port());
  const std::size_t before = sim.journal().size();
  // The headers were passed by value, so the caller's list stays as it was.
  headers.emplace_back("Content-Type", "application/json");
  headers.emplace_back("X-Velkin-CSRF", srv.desk().csrfToken());
  return exchangeOf(sim, before, srv.bare("POST", target, headers, body));
}

std::vector<HeadersFrom> headersFromElsewhere(DesktopServer& srv) {
  // Nothing here sets this back, so the desktop goes on allowing tailnet hosts after the call.
  srv.desk().pairing().setTailnetAllowed(true);
  const std::string session = srv.sessionCookie();
  return {
      {"a paired device", {{"Cookie", "velkin_session=" + srv.desk().pairing().pairedTokenValue()}}},
      {"a tailnet host", {{"Host", "desk.tail1.ts.net"}, {"Cookie", session}}},
      {"forwarded for another address", {{"Cookie", session}, {"X-Forwarded-For", "203.0.113.9, 127.0.0.1"}}},
  };
}

HeaderList localDeployerHeaders(DesktopServer& srv) {
  return {{"Cookie", srv.sessionCookie()}, {"X-Forwarded-For", "127.0.0.1"}};
}

Json deployerLocalOnlyRefusal() {
  return {{"ok", false}, {"error", "DEPLOYER_LOCAL_ONLY"}, {"reason_code", "DEPLOYER_LOCAL_ONLY"},
          {"reason", "这项初始边界确认仅限在电脑本机窗口操作"}};
}

Json phoneRule(const char* method, const char* path, int status, Json json) {
  return {{"method", method}, {"path", path}, {"status", status}, {"json", std::move(json)}};
}

Json phoneTextRule(const char* method, const char* path, int status, const char* text) {
  return {{"method", method}, {"path", path}, {"status", status}, {"text", text}};
}

}  // namespace velkin
