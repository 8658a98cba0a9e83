#include "support/partner_exchange.h"

#include "support/raw_http.h"

namespace velkin {

PartnerExchange partnerExchange(DesktopServer& srv, DaySim& sim, const Json& scenario, bool offline,
                                const std::string& method, const std::string& target, const std::string& body) {
  sim.setScenario(scenario);
  srv.setDayPort(offline ? closedLoopbackPort() : sim.port());
  const std::size_t before = sim.journal().size();
  const RawResponse r = srv.request(method, target, {{"Content-Type", "application/json"}}, body);
  PartnerExchange out{r.status, Json::parse(r.body, nullptr, false), {}};
  const std::vector<Json> journal = sim.journal();
  for (std::size_t i = before; i < journal.size(); ++i) {
    if (journal[i]["method"] == "POST") out.posts.push_back(Json::parse(journal[i]["body"].get<std::string>()));
  }
  return out;
}

Json phoneRule(const char* method, const char* path, int status, Json json) {
  return {{"method", method}, {"path", path}, {"status", status}, {"json", std::move(json)}};
}

Json phoneTextRule(const char* method, const char* path, int status, const char* text) {
  return {{"method", method}, {"path", path}, {"status", status}, {"text", text}};
}

}  // namespace velkin
