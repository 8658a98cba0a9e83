// What a phone sends to the LAN bridge: a request target with its query, headers (the token
// header, Cookie headers, and a pseudo-header "@peer: ip:port" for the peer's address), a blank
// line, then a relay body.
//
// Holds: checkAuth admits a request only from a loopback or same-network peer and only when the
// place that decides (a non-blank "pair", else a non-blank token header, else the first
// "velkin_lan_pair" cookie) holds exactly the token; a refused request is never recorded (the
// status's last phone and time stay); a relay body reaches a builder only for the two surfaces,
// and what the builder sends holds `action`, `operation_key` and keys of the body only (never
// `surface`).
#include "fuzz_target.h"

#include "common/json.h"
#include "common/text.h"
#include "features/town/lan_addresses.h"
#include "features/town/lan_mobile_bridge.h"
#include "features/town/lan_mobile_routes.h"
#include "living/kit/proxy_kit.h"
#include "server/request.h"

#include <atomic>
#include <chrono>

namespace velkin {
namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

InterfaceListing lanListing() {
  InterfaceAddress lan{.name = "wlan0", .up = true, .running = true};
  lan.address = {192, 168, 1, 20};
  lan.netmask = {255, 255, 255, 0};
  return InterfaceListing{std::vector{lan}};
}

LanMobileBridge& bridge() {
  static LanMobileBridge* const b = [] {
    static std::atomic<long long> tick{1781500000};
    auto* made = new LanMobileBridge(LanBridgeDeps{
        .defaultBindAddr = "127.0.0.1:0",
        .drawToken = [] { return Result<std::string>(std::string(kToken)); },
        .now = [] { return SystemTime{} + std::chrono::seconds(tick.fetch_add(1)); },
        .interfaces = lanListing});
    const auto held = made->lock();
    if (!made->enableLocked(held, "127.0.0.1:0", LanRouter{}).ok()) std::abort();
    return made;
  }();
  return *b;
}

Request requestFrom(std::string_view head) {
  Request r;
  r.method = "GET";
  r.remoteAddr = "127.0.0.1:40000";
  const auto lines = fuzz::splitLines(head);
  if (!lines.empty()) {
    const std::string_view target = lines[0];
    const auto mark = target.find('?');
    r.path = std::string(target.substr(0, mark));
    if (mark != std::string_view::npos) r.rawQuery = std::string(target.substr(mark + 1));
    r.query = parseQuery(r.rawQuery);
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name(lines[i].substr(0, colon));
    const std::string value = trimmed(lines[i].substr(colon + 1));
    if (name == "@peer") {
      r.remoteAddr = value;
    } else {
      r.headers.emplace(name, value);
    }
  }
  return r;
}

// The deciding place, read here independently of checkAuth.
std::string decidingValue(const Request& r) {
  const std::string pair = trimmed(r.queryValue("pair").value_or(""));
  if (!pair.empty()) return pair;
  const std::string header = trimmed(r.header("X-Velkin-Mobile-Token"));
  if (!header.empty()) return header;
  for (const auto& [name, value] : parseCookies(r.headerValues("Cookie"))) {
    if (name == "velkin_lan_pair") return trimmed(value);
  }
  return "";
}

Json status() {
  const auto held = bridge().lock();
  return bridge().statusSnapshotLocked(held);
}

void checkRelay(std::string_view bodyText) {
  const Result<Json> body = parseJson(bodyText);
  if (!body.ok() || !body->is_object()) return;
  const auto relayed = buildLanRelayRequest(*body, SystemTime{} + std::chrono::seconds(1781500000));
  const std::string surface = trimmed(v05Str(*body, {"surface"}));
  FUZZ_CHECK(relayed.has_value() == (surface == "living_town" || surface == "inner_spark"), "surface {}", surface);
  if (!relayed || relayed->payload.refused()) return;
  for (const auto& [key, value] : relayed->payload.upstream.items()) {
    FUZZ_CHECK(key != "surface", "the surface went upstream");
    FUZZ_CHECK(key == "action" || key == "operation_key" || body->contains(key), "key {} not in the body", key);
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  const auto split = text.find("\n\n");
  const Request r = requestFrom(text.substr(0, split));
  const Json before = status();
  const LanAuth auth = bridge().checkAuth(r);
  const bool expected = peerOnLocalNetwork(r.remoteAddr, lanListing()) && decidingValue(r) == kToken;
  FUZZ_CHECK(auth.authorised == expected, "authorised {} for peer {} and value {}", auth.authorised, r.remoteAddr,
             decidingValue(r));
  const Json after = status();
  if (!auth.authorised) {
    FUZZ_CHECK(after["last_client_ip"] == before["last_client_ip"] && after["last_seen_at"] == before["last_seen_at"],
               "a refused request was recorded: {}", after.dump());
  } else {
    FUZZ_CHECK(after["last_client_ip"] == lanClientAddress(r.remoteAddr), "recorded {}", after.dump());
  }
  if (split != std::string_view::npos) checkRelay(text.substr(split + 2));
  return 0;
}
