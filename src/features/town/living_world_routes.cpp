/*
 * One flow serves three partner routes. Each handler only picks its row of kRoutes, and the row
 * supplies the upstream path, the offline sentence, the POST time limit and the payload builder. A
 * GET relays the upstream document; a POST is first rebuilt by the row's builder, so the client's
 * body itself is not sent on. Documents from either method pass v05DeepSanitize before they are
 * written.
 */
#include "features/town/living_world_routes.h"

#include "common/config_store.h"
#include "common/text.h"
#include "common/tokens.h"
#include "features/town/home_craft_payload.h"
#include "features/town/inner_spark_payload.h"
#include "features/town/living_town_payload.h"
#include "features/town/living_world_privacy.h"
#include "living/kit/partner_safe_writer.h"
#include "living/kit/route_registry.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

#include <array>
#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// One limit for the GET of all three routes; the POST limits differ and stand in the rows.
constexpr auto kReadLimit = 4s;
constexpr std::string_view kCSRFHeader = "X-Velkin-CSRF";

struct LivingWorldRoute {
  std::string_view pattern;
  std::string_view phonePath;
  std::string_view offlineSentence;
  std::chrono::milliseconds postLimit;
  V05PayloadBuilder build;
};

constexpr std::array<LivingWorldRoute, 3> kRoutes = {{
    {"/api/v05/living-town", kV05LivingTownPath, "立体小镇与街坊日常模块暂未连接", 6s,
     buildV05LivingTownPartnerPayload},
    {"/api/v05/inner-spark", kV05InnerSparkPath, "小愿望、雾窗留言与延迟伏笔模块暂未连接", 6s,
     buildV05InnerSparkPartnerPayload},
    {"/api/v05/home-craft", kV05HomeCraftPath, "物件包浆、小家布置、搬家纸箱与明信片漂流模块暂未连接",
     8s, buildV05HomeCraftPartnerPayload},
}};
// The rows are picked by position, so reordering kRoutes without these three lines would give a
// pattern another route's builder and sentence.
const LivingWorldRoute& kLivingTown = kRoutes[0];
const LivingWorldRoute& kInnerSpark = kRoutes[1];
const LivingWorldRoute& kHomeCraft = kRoutes[2];

void writeOffline(ReplyWriter& w, const LivingWorldRoute& route) { writeV05LivingWorldOffline(w, route.offlineSentence); }


// The document is tested for presence before it is dereferenced. The HTTP status is not judged
// here; each caller decides what a status means.
bool answered(const PhoneReply& reply) { return !reply.failed() && reply.doc && reply.doc->members().is_object(); }

// The security chain refuses a write without the page's token before any handler runs; the
// routes check it again themselves, so that they stay safe wherever they are mounted.
bool carriesPageToken(const Desktop& desk, const Request& r) { return v05CarriesPageToken(desk, r); }

void relayDocument(Desktop& desk, ReplyWriter& w, const LivingWorldRoute& route) {
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeOffline(w, route);
  const PhoneReply got = desk.phone().phoneGetJSON(std::string(route.phonePath), kReadLimit);
  // A 404 or 5xx counts as offline even when it carries an object, while a 409 with an object goes
  // on to the page as a 409.
  if (!answered(got) || got.status == 404 || got.status >= 500) return writeOffline(w, route);
  Json doc = v05DeepSanitize(got.doc->members());
  // Set after the walk, so it replaces whatever value the document brought under this name.
  doc["available"] = true;
  writePartnerV07JSON(w, got.status, doc);
}

void relayAction(Desktop& desk, const Request& r, ReplyWriter& w, const LivingWorldRoute& route) {
  // Checked before the body is decoded, so a request without the token gets this refusal even when
  // its JSON is broken.
  if (!carriesPageToken(desk, r)) return writePartnerRefusal(w, partnerCodedRefusal(403, "FORBIDDEN_CSRF"));
  Json body;
  if (!decodeJSONObjectBody(w, r, r.bodyCap, false, &body)) {
    return writePartnerRefusal(w, partnerCodedRefusal(400, "BAD_JSON"));
  }
  const std::optional<std::string> action = v02ExtractAction(body);
  // A missing action and an empty one get the same refusal, so the builder is not called with an
  // empty name from here.
  if (!action || action->empty()) return writePartnerRefusal(w, partnerCodedRefusal(400, "MISSING_ACTION"));
  // The time comes from the system clock, not a steady one, because the builder's operation key
  // carries Unix time.
  const V05Payload built = route.build(*action, body, std::chrono::system_clock::now());
  if (built.refused()) return writePartnerRefusal(w, *built.refusal);
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeOffline(w, route);
  const PhoneReply answer = desk.phone().phonePostJSON(std::string(route.phonePath), built.upstream, route.postLimit);
  // Unlike the GET, no status is turned into the offline reply here: an answered 503 with an
  // object is written as a 503, and `available` is left as the service sent it.
  if (!answered(answer)) return writeOffline(w, route);
  writePartnerV07JSON(w, answer.status, v05DeepSanitize(answer.doc->members()));
}

// When requireMethod returns false the reply has been written already, so the handler must just
// return. Past it only GET and POST remain, which is why the last line needs no test.
void handleV05GatewayWithLimit(Desktop& desk, const Request& r, ReplyWriter& w, const LivingWorldRoute& route) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::withError)) return;
  if (r.method == "GET") return relayDocument(desk, w, route);
  relayAction(desk, r, w, route);
}

// A mounted handler receives no row, so each pattern needs a function of its own to bind one.
void handleV05LivingTown(Desktop& desk, const Request& r, ReplyWriter& w) {
  handleV05GatewayWithLimit(desk, r, w, kLivingTown);
}

void handleV05InnerSpark(Desktop& desk, const Request& r, ReplyWriter& w) {
  handleV05GatewayWithLimit(desk, r, w, kInnerSpark);
}

void handleV05HomeCraft(Desktop& desk, const Request& r, ReplyWriter& w) {
  handleV05GatewayWithLimit(desk, r, w, kHomeCraft);
}

}  // namespace

// The HTTP status is 200, so a reader has to tell this reply by `ok`, `available` or
// `reason_code`. `data` is an empty object rather than null.
void writeV05LivingWorldOffline(ReplyWriter& w, std::string_view reason) {
  writePartnerV07JSON(w, 200, Json{{"ok", false},
                                   {"available", false},
                                   {"status", "unavailable"},
                                   {"reason_code", "UPSTREAM_UNAVAILABLE"},
                                   {"reason", reason},
                                   {"llm_calls", 0},
                                   {"data", Json::object()}});
}


bool v05CarriesPageToken(const Desktop& desk, const Request& r) {
  const std::string& token = desk.csrfToken();
  // Only the header's value is trimmed for the comparison; the page's token is compared as it
  // stands.
  return trimSpace(token).empty() || constantTimeEq(trimmed(r.header(kCSRFHeader)), token);
}

void registerV05LivingWorldRoutes(RouteTable& table) {
  // The pattern is read from the same row the handler uses, and the two must be kept paired.
  mountPartnerSideRoute(table, kLivingTown.pattern, handleV05LivingTown);
  mountPartnerSideRoute(table, kInnerSpark.pattern, handleV05InnerSpark);
  mountPartnerSideRoute(table, kHomeCraft.pattern, handleV05HomeCraft);
}

}  // namespace velkin
