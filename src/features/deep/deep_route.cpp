#include "features/deep/deep_route.h"

#include "common/config_store.h"
#include "common/port_probe.h"
#include "features/deep/deep_reserved.h"
#include "living/op_key.h"
#include "living/phone_client.h"
#include "living/privacy_filter.h"
#include "living/proxy_kit.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <algorithm>

namespace velkin {

namespace {

DeepRefusal withError(std::string_view code) {
  return DeepRefusal{.status = 400, .reason = std::string(code), .withError = true};
}

DeepRefusal forbiddenAction() { return DeepRefusal{.status = 403, .reason = "FORBIDDEN_PARTNER_ACTION"}; }

const DeepAction* findAction(const DeepRoute& route, std::string_view name) {
  const auto it = std::find_if(route.actions.begin(), route.actions.end(),
                               [name](const DeepAction& action) { return action.name == name; });
  return it == route.actions.end() ? nullptr : &*it;
}

bool reservedToCompanion(const DeepRoute& route, std::string_view action) {
  return route.reserved == DeepReserved::closureOnly ? isV02ClosureSubjectOnlyAction(action)
                                                     : isV02DeepSubjectOnlyAction(action);
}

void serveRead(Desktop& desk, ReplyWriter& w, const DeepRoute& route) {
  if (!deepDayServiceUp(desk, route)) return writePartnerV07JSON(w, 200, v02UnavailableReply(route.unavailable));
  const PhoneReply reply = desk.phone().phoneGetJSON(std::string(route.phonePath), route.readLimit);
  v02WriteUpstreamResult(w, reply, route.unavailable, route.scrub, route.kind);
}

void serveWrite(Desktop& desk, const Request& r, ReplyWriter& w, const DeepRoute& route) {
  std::optional<DeepPost> post = readDeepPost(r, w, route, DeepCall{});
  if (!post) return;
  if (!deepDayServiceUp(desk, route)) return writePartnerV07JSON(w, 200, v02UnavailableReply(route.unavailable));
  const PhoneReply reply = desk.phone().phonePostJSON(std::string(route.phonePath), post->payload, route.postLimit);
  v02WriteUpstreamResult(w, reply, route.unavailable, route.scrub, route.kind);
}

}  // namespace

DeepPostBuild v02DeepUpstreamRequest(const DeepRoute& route, const Json& body, const DeepCall& call) {
  std::optional<std::string> action = v02ExtractAction(body);
  if (!action) return withError("MISSING_ACTION");
  if (action->empty()) {
    if (route.emptyAction.empty()) return withError("MISSING_ACTION");
    *action = route.emptyAction;
  }
  if (reservedToCompanion(route, *action)) return forbiddenAction();
  const DeepAction* known = findAction(route, *action);
  if (known == nullptr) return forbiddenAction();

  DeepBuild built = known->build(body, call);
  if (auto* refusal = std::get_if<DeepRefusal>(&built)) return std::move(*refusal);
  Json payload = std::move(std::get<DeepPayload>(built).fields);
  payload["action"] = std::string(known->name);
  if (known->operationKey) payload["operation_key"] = mintOpKey(route.keyPrefix);
  return DeepPost{std::string(known->name), std::move(payload)};
}

void writeDeepRefusal(ReplyWriter& w, const DeepRefusal& refusal) {
  Json reply{{"ok", false}, {"reason", refusal.reason}};
  if (refusal.withError) reply["error"] = refusal.reason;
  writePartnerV07JSON(w, refusal.status, std::move(reply));
}

bool deepDayServiceUp(Desktop& desk, const DeepRoute& route) {
  return portOpenTimeout(desk.config().current().dayPort, route.probeLimit);
}

bool deepMethodAllowed(const Request& r, ReplyWriter& w, const DeepRoute& route) {
  if (route.bodyCap == 0) return requireMethod(r, w, {"GET"}, MethodRefusal::withError);
  return requireMethod(r, w, {"GET", "POST"}, MethodRefusal::withError);
}

std::optional<DeepPost> readDeepPost(const Request& r, ReplyWriter& w, const DeepRoute& route, const DeepCall& call) {
  Json body;
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(route.bodyCap), false, &body)) {
    writeDeepRefusal(w, withError("BAD_JSON"));
    return std::nullopt;
  }
  DeepPostBuild built = v02DeepUpstreamRequest(route, body, call);
  if (auto* refusal = std::get_if<DeepRefusal>(&built)) {
    writeDeepRefusal(w, *refusal);
    return std::nullopt;
  }
  return std::get<DeepPost>(std::move(built));
}

void serveDeepRoute(Desktop& desk, const Request& r, ReplyWriter& w, const DeepRoute& route) {
  if (!deepMethodAllowed(r, w, route)) return;
  if (r.method == "GET") return serveRead(desk, w, route);
  serveWrite(desk, r, w, route);
}

}  // namespace velkin
