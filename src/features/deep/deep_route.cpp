/*
 * Takes one request of a deep route from its method check to the written reply, steered by the
 * DeepRoute record. A POST body becomes a finished payload or a refusal in v02DeepUpstreamRequest,
 * which does no network work; readDeepPost writes the refusal itself, so an empty result means the
 * caller must just return. The day service is probed only after that, and its answer is then
 * turned into the page's reply. No state is kept here between requests.
 */
#include "features/deep/deep_route.h"

#include "common/config_store.h"
#include "common/text.h"
#include "features/deep/deep_reserved.h"
#include "living/kit/action_lookup.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"
#include "living/runtime/day_runtime.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <algorithm>

namespace velkin {

namespace {

PartnerRefusal forbiddenAction() { return partnerRefusal(403, "FORBIDDEN_PARTNER_ACTION"); }

bool reservedToCompanion(const DeepRoute& route, std::string_view action) {
  return route.reserved == DeepReserved::closureOnly ? isV02ClosureSubjectOnlyAction(action)
                                                     : isV02DeepSubjectOnlyAction(action);
}

void serveRead(Desktop& desk, ReplyWriter& w, const DeepRoute& route) {
  // A service that is down is answered with status 200 and the route's own sentence, so the page
  // has to read the body to notice it.
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writePartnerV07JSON(w, 200, v02UnavailableReply(route.unavailable));
  const PhoneReply reply = desk.phone().phoneGetJSON(std::string(route.phonePath), deepReadLimit(desk, route));
  v02WriteUpstreamResult(w, reply, route.unavailable, route.scrub, route.kind);
}

void serveWrite(Desktop& desk, const Request& r, ReplyWriter& w, const DeepRoute& route) {
  std::optional<DeepPost> post = readDeepPost(r, w, route, DeepCall{});
  if (!post) return;
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writePartnerV07JSON(w, 200, v02UnavailableReply(route.unavailable));
  const std::string path(route.phonePath);
  PhoneReply reply = desk.phone().phonePostJSON(path, post->payload, deepPostLimit(desk, route));
  // At most one re-post is made. Its answer replaces the first, so the writers below see only the
  // second one.
  if (post->fallback && v02ClarifyRefusedAsUnknown(reply)) {
    reply = desk.phone().phonePostJSON(path, *post->fallback, deepPostLimit(desk, route));
  }
  // Has to run before the general writer: it returns true once it has written a reply, and a
  // second one must not follow.
  if (v02WriteDeepPostRejection(w, reply, route, false)) return;
  v02WriteUpstreamResult(w, reply, route.unavailable, route.scrub, route.kind);
}

// The text of a string member; empty for any other value.
std::string stringMember(const Json& doc, const char* key) {
  const Json* value = jsonMember(doc, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

DeepPostBuild v02DeepUpstreamRequest(const DeepRoute& route, Json& body, const DeepCall& call) {
  std::optional<std::string> action = v02ExtractAction(body);
  // An absent result is refused even on a route with a default action; only an empty string can
  // take the default below.
  if (!action) return partnerCodedRefusal(400, "MISSING_ACTION");
  if (action->empty()) {
    if (route.emptyAction.empty()) return partnerCodedRefusal(400, "MISSING_ACTION");
    *action = route.emptyAction;
  }
  // Checked before the table lookup, so a reserved name stays refused even if a route's table were
  // to list it by mistake.
  if (reservedToCompanion(route, *action)) return forbiddenAction();
  const DeepAction* known = findActionNamed(route.actions, *action);
  if (known == nullptr) return forbiddenAction();

  // The builder may move members out of body, so body must not be read after this call.
  DeepBuild built = known->build(body, call);
  if (auto* refusal = std::get_if<PartnerRefusal>(&built)) return std::move(*refusal);
  DeepPayload& accepted = std::get<DeepPayload>(built);
  Json payload = std::move(accepted.fields);
  // Set after the builder has run, so the table's name and the fresh key replace any members of
  // the same names that it put there.
  payload["action"] = std::string(known->name);
  if (known->operationKey) payload["operation_key"] = mintOpKey(route.keyPrefix);
  return DeepPost{std::string(known->name), std::move(payload), std::move(accepted.fallback)};
}

bool v02WriteDeepPostRejection(ReplyWriter& w, const PhoneReply& reply, const DeepRoute& route, bool keepSpecific404) {
  if (reply.failed() || !reply.doc || reply.status < 400 || reply.status > 499) return false;
  const Json& doc = reply.doc->members();
  if (!doc.is_object()) return false;
  if (reply.status == 404 && (keepSpecific404 || v02IsRouteMissingCode(doc))) return false;
  const Json* ok = jsonMember(doc, "ok");
  // An explicit ok false is left to the general writer. With ok missing, or true, a 409 is written
  // here as a rejection.
  if (ok != nullptr && ok->is_boolean() && !ok->get<bool>()) return false;
  writePartnerV07JSON(w, v02PassedOnStatus(reply.status), applyPartnerScrub(route.scrub, v02UpstreamRejection(doc)));
  return true;
}

bool v02ClarifyRefusedAsUnknown(const PhoneReply& reply) {
  if (reply.failed() || !reply.doc || !reply.doc->members().is_object()) return false;
  const Json* ok = jsonMember(reply.doc->members(), "ok");
  if (ok == nullptr || !ok->is_boolean() || ok->get<bool>()) return false;
  std::string code = stringMember(reply.doc->members(), "reason_code");
  // error_code counts only when reason_code is missing, empty or not a string. With status 409,
  // reason_code "CONFLICT" and error_code "UNKNOWN_ACTION" there is no re-post; with reason_code
  // "unknown_action" there is.
  if (code.empty()) code = stringMember(reply.doc->members(), "error_code");
  return toUpperUnicode(code).find("UNKNOWN") != std::string::npos || reply.status == 400;
}


std::chrono::milliseconds deepReadLimit(const Desktop& desk, const DeepRoute& route) {
  // The route holds a pointer to a member of DayTimings, not a duration, so the limit is looked up
  // in the desktop's current timings at each call.
  return desk.dayRuntime().timings().*route.readLimit;
}

std::chrono::milliseconds deepPostLimit(const Desktop& desk, const DeepRoute& route) {
  return desk.dayRuntime().timings().*route.postLimit;
}

bool deepMethodAllowed(const Request& r, ReplyWriter& w, const DeepRoute& route) {
  if (route.actions.empty()) return requireMethod(r, w, {"GET"}, MethodRefusal::withError);
  return requireMethod(r, w, {"GET", "POST"}, MethodRefusal::withError);
}

std::optional<DeepPost> readDeepPost(const Request& r, ReplyWriter& w, const DeepRoute& route, const DeepCall& call) {
  Json body;
  // The body lives only in this function; the returned DeepPost owns its strings and payload.
  if (!decodeJSONObjectBody(w, r, r.bodyCap, false, &body)) {
    writePartnerRefusal(w, partnerCodedRefusal(400, "BAD_JSON"));
    return std::nullopt;
  }
  DeepPostBuild built = v02DeepUpstreamRequest(route, body, call);
  if (auto* refusal = std::get_if<PartnerRefusal>(&built)) {
    writePartnerRefusal(w, *refusal);
    return std::nullopt;
  }
  return std::get<DeepPost>(std::move(built));
}

void serveDeepRoute(Desktop& desk, const Request& r, ReplyWriter& w, const DeepRoute& route) {
  if (!deepMethodAllowed(r, w, route)) return;
  if (r.method == "GET") return serveRead(desk, w, route);
  // Anything but GET is a POST here, since the method check lets nothing else through, and a route
  // without actions never gets this far.
  serveWrite(desk, r, w, route);
}

}  // namespace velkin
