/*
 * Relays three partner routes to the phone's day service through one shared frame. Each route is a
 * constant HonestEndpoint record from which the frame takes the phone path, payload builder and
 * envelope, so the route handlers only pick a record. GET goes through serveRead and POST through
 * serveWrite; both end in v02HonestWriteResult unless an earlier step has already answered.
 * Nothing is kept between requests.
 */
#include "features/deep/honest_routes.h"

#include "common/config_store.h"
#include "common/text.h"
#include "common/tokens.h"
#include "features/deep/honest_scrub.h"
#include "features/deep/wave_b_payloads.h"
#include "living/kit/partner_refusal.h"
#include "living/kit/partner_safe_writer.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"
#include "living/kit/route_registry.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"
#include "server/security_chain.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kReadLimit = 5s;
constexpr auto kPostLimit = 6s;

// A refusal of the handler itself: {ok: false, error: code, reason: code}.
void writeLocalRefusal(ReplyWriter& w, int status, std::string_view code) {
  writePartnerRefusal(w, partnerCodedRefusal(status, code));
}


// The probe comes first so that a service that is down costs the short probe limit, not the full
// read limit.
void serveRead(Desktop& desk, ReplyWriter& w, const HonestEndpoint& endpoint) {
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) {
    return writePartnerV07JSON(w, 200, v02HonestUnavailablePayload(endpoint.envelope.unavailableReason));
  }
  v02HonestWriteResult(w, desk.phone().phoneGetJSON(std::string(endpoint.phonePath), kReadLimit), endpoint.envelope);
}

// Every failed step writes its reply and returns, so one request gets one reply. The local checks
// stand before the probe, so a bad request is refused alike whether or not the day service is up.
void serveWrite(Desktop& desk, const Request& r, ReplyWriter& w, const HonestEndpoint& endpoint) {
  if (!carriesDesktopCSRF(desk, r)) return writeLocalRefusal(w, 403, "FORBIDDEN_CSRF");
  Json body;
  if (!decodeJSONObjectBody(w, r, r.bodyCap, false, &body)) {
    return writeLocalRefusal(w, 400, "BAD_JSON");
  }
  const std::optional<std::string> action = v02ExtractAction(body);
  if (!action || action->empty()) return writeLocalRefusal(w, 400, "MISSING_ACTION");
  HonestBuild built = endpoint.build(*action, body);
  // A refused build has a null payload, so it must not get as far as the post below.
  if (built.refused()) return writePartnerV07JSON(w, built.status, std::move(built.refusal));
  // The 200 here does not mean that the action was carried out: nothing has been posted yet.
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) {
    return writePartnerV07JSON(w, 200, v02HonestUnavailablePayload(endpoint.envelope.unavailableReason));
  }
  const PhoneReply reply = desk.phone().phonePostJSON(std::string(endpoint.phonePath), built.payload, kPostLimit);
  v02HonestWriteResult(w, reply, endpoint.envelope);
}

}  // namespace

// Built once on the first call, so the returned reference stays valid for later requests. The
// pattern is also the key for the partner table's binding and for the body cap lookup.
const HonestEndpoint& v02HonestUXEndpoint() {
  static const HonestEndpoint endpoint{"/api/v07/v02-honest-ux", kV02HonestUxPath,
                                       buildV02HonestUXPartnerPayload, v02HonestUXEnvelope()};
  return endpoint;
}

const HonestEndpoint& v02EcologyGrowthEndpoint() {
  static const HonestEndpoint endpoint{"/api/v07/v02-ecology-growth", kV02EcologyGrowthPath,
                                       buildV02EcologyGrowthPartnerPayload,
                                       {"房间生态与日常成长模块暂未连接", "ecology_growth", scrubPartnerV02WaveB}};
  return endpoint;
}

const HonestEndpoint& v02WorldLineageEndpoint() {
  static const HonestEndpoint endpoint{"/api/v07/v02-world-lineage", kV02WorldLineagePath,
                                       buildV02WorldLineagePartnerPayload,
                                       {"世界分层与载体谱系模块暂未连接", "world_lineage", scrubPartnerV02WaveB}};
  return endpoint;
}

// An unset desktop token matches nothing: without the empty test, a blank header would equal it,
// both having length 0.
bool carriesDesktopCSRF(const Desktop& desk, const Request& r) {
  const std::string& expected = desk.csrfToken();
  const std::string sent = trimmed(r.header(kCSRFHeader));
  return !expected.empty() && sent.size() == expected.size() && constantTimeEq(sent, expected);
}

// When requireMethod returns false it has already answered. Whatever is not GET then counts as a
// write, so a method added to the list would land in serveWrite.
void handleV02WaveBEndpoint(Desktop& desk, const Request& r, ReplyWriter& w, const HonestEndpoint& endpoint) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::withError)) return;
  if (r.method == "GET") return serveRead(desk, w, endpoint);
  serveWrite(desk, r, w, endpoint);
}

void handleV02HonestUX(Desktop& desk, const Request& r, ReplyWriter& w) {
  handleV02WaveBEndpoint(desk, r, w, v02HonestUXEndpoint());
}

void handleV02EcologyGrowth(Desktop& desk, const Request& r, ReplyWriter& w) {
  handleV02WaveBEndpoint(desk, r, w, v02EcologyGrowthEndpoint());
}

void handleV02WorldLineage(Desktop& desk, const Request& r, ReplyWriter& w) {
  handleV02WaveBEndpoint(desk, r, w, v02WorldLineageEndpoint());
}

void registerHonestRoutes(PartnerRouteBindings& bindings) {
  bindings.bind(v02HonestUXEndpoint().pattern, handleV02HonestUX);
}

// The wave-B routes are mounted here rather than from the partner table; they take the cap of
// the honest-UX row, whose frame they share.
void registerV02WaveBRoutes(RouteTable& table) {
  // The cap is looked up by the honest-UX pattern, so changing that row's cap changes these two
  // routes as well.
  const std::size_t cap = partnerRouteBodyCap(v02HonestUXEndpoint().pattern);
  table.add(std::string(v02EcologyGrowthEndpoint().pattern), partnerSafeHandler(handleV02EcologyGrowth), cap);
  table.add(std::string(v02WorldLineageEndpoint().pattern), partnerSafeHandler(handleV02WorldLineage), cap);
}

}  // namespace velkin
