/*
 * Serves GET and POST for the runtime and governance paths by asking one of two phone paths,
 * sometimes both, and writing a single JSON reply. A request passes the method check, a POST then
 * has its body read, and the day-service probe runs before the phone is asked for anything else. A
 * read or post helper picks the path order and the fallback; its result goes to one shared writer,
 * for a POST only after the rejection check.
 */
#include "features/deep/runtime_migration.h"

#include "features/deep/deep_routes.h"
#include "features/deep/view/deep_scrub.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "server/desktop.h"

namespace velkin {

namespace {

// True guarantees a document, so callers test this before they dereference reply.doc; the status
// may still be 404 or 500.
bool answered(const PhoneReply& reply) { return !reply.failed() && reply.doc.has_value(); }

PhoneReply readRuntime(Desktop& desk, const DeepRoute& route, bool governance) {
  const std::string first(governance ? kV02GovernancePath : kV02RuntimeMigrationPath);
  const std::string second(governance ? kV02RuntimeMigrationPath : kV02GovernancePath);
  PhoneReply reply = desk.phone().phoneGetJSON(first, deepReadLimit(desk, route));
  if (governance) {
    if (answered(reply) && reply.status != 404) return reply;
    return desk.phone().phoneGetJSON(second, deepReadLimit(desk, route));
  }
  if (reply.failed() || reply.status != 404) return reply;
  PhoneReply fallback = desk.phone().phoneGetJSON(second, deepReadLimit(desk, route));
  return answered(fallback) && fallback.status == 200 ? fallback : reply;
}

PhoneReply postRuntime(Desktop& desk, const DeepRoute& route, Json payload, bool governance) {
  if (!governance) return desk.phone().phonePostJSON(kV02RuntimeMigrationPath, payload, deepPostLimit(desk, route));
  PhoneReply reply = desk.phone().phonePostJSON(kV02GovernancePath, payload, deepPostLimit(desk, route));
  // A 404 with a code of its own is a verdict on the action and is returned; only a route-missing
  // 404 is worth a second post. The payload is not moved into the first post because the second
  // needs it.
  if (answered(reply) && !(reply.status == 404 && v02IsRouteMissingCode(reply.doc->members()))) return reply;
  payload.erase("new_model");
  return desk.phone().phonePostJSON(kV02RuntimeMigrationPath, payload, deepPostLimit(desk, route));
}

}  // namespace

bool isV02GovernancePath(std::string_view path) {
  return path == "/api/v02/governance" || path == "/api/v07/v02-governance";
}

void v02WriteRuntimeMigrationResult(ReplyWriter& w, const PhoneReply& reply) {
  const DeepRoute& route = v02RuntimeMigrationRoute();
  const bool usable = answered(reply) && reply.status < 500 && reply.doc->members().is_object();
  if (!usable || (reply.status == 404 && v02IsRouteMissingCode(reply.doc->members()))) {
    return writePartnerV07JSON(w, 200, v02UnavailableReply(route.unavailable));
  }
  const Json& doc = reply.doc->members();
  if (reply.status == 404) return writePartnerV07JSON(w, 404, scrubPartnerV02RuntimeMigration(v02UpstreamRejection(doc)));
  const Json* ok = jsonMember(doc, "ok");
  // Only a boolean false is a rejection: a document without ok, or with ok as the text "false", is
  // wrapped as an answer.
  if (ok == nullptr || !ok->is_boolean() || ok->get<bool>()) {
    Json envelope = v02BuildPartnerEnvelope(doc, route.kind, route.scrub);
    envelope["governance"] = envelope["data"];
    return writePartnerV07JSON(w, 200, std::move(envelope));
  }
  v02WriteUpstreamResult(w, reply, route.unavailable, route.scrub, route.kind);
}

void serveRuntimeMigration(Desktop& desk, const Request& r, ReplyWriter& w, const DeepRoute& route) {
  if (!deepMethodAllowed(r, w, route)) return;
  const DeepCall call{.governance = isV02GovernancePath(r.path)};
  if (r.method == "GET") {
    if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writePartnerV07JSON(w, 200, v02UnavailableReply(route.unavailable));
    return v02WriteRuntimeMigrationResult(w, readRuntime(desk, route, call.governance));
  }
  std::optional<DeepPost> post = readDeepPost(r, w, route, call);
  if (!post) return;
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writePartnerV07JSON(w, 200, v02UnavailableReply(route.unavailable));
  const PhoneReply reply = postRuntime(desk, route, std::move(post->payload), call.governance);
  if (v02WriteDeepPostRejection(w, reply, route, true)) return;
  v02WriteRuntimeMigrationResult(w, reply);
}

}  // namespace velkin
