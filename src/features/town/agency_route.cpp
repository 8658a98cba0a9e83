/*
 * Serves one route from its descriptor. A read relays the answer of the phone path, while a write
 * first turns the page's body into a complete upstream request and contacts the day service only
 * once that has worked. The request builder gets neither the Desktop nor the writer, so it hands a
 * refusal back as a value and the write branch sends it. Both branches end in the same result
 * writer, which is told whether the language model was asked.
 */
#include "features/town/agency_route.h"

#include <algorithm>

#include "common/config_store.h"
#include "living/kit/action_lookup.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "living/kit/proxy_kit.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

namespace velkin {

namespace {

constexpr std::int64_t kMaxExpectedRevision = 1000000000;


void serveRead(Desktop& desk, ReplyWriter& w, const AgencyRoute& route) {
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return v09WriteUnavailable(w, route.form.unavailable);
  const PhoneReply reply = desk.phone().phoneGetJSON(std::string(route.phonePath), route.readLimit);
  v09WriteUpstreamResultWithOptions(w, reply, route.form, false);
}

void serveWrite(Desktop& desk, const Request& r, ReplyWriter& w, const AgencyRoute& route) {
  Json body;
  if (!decodeJSONObjectBody(w, r, r.bodyCap, false, &body)) {
    return writePartnerRefusal(w, v09Refusal(400, "BAD_JSON"));
  }
  AgencyBuild built = v09AgencyUpstreamRequest(route, std::move(body));
  if (const auto* refusal = std::get_if<PartnerRefusal>(&built)) return writePartnerRefusal(w, *refusal);
  // The refusal is ruled out above, so the variant is read as a write; the reference points into
  // built, which must outlive it.
  AgencyWrite& write = std::get<AgencyWrite>(built);
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return v09WriteUnavailable(w, route.form.unavailable);
  // Minted after the probe, so a refused body or a service that is down uses up no key.
  write.fields["operation_key"] = mintOpKey(route.keyPrefix);
  const PhoneReply reply = desk.phone().phonePostPartnerCSRFJSON(std::string(route.phonePath), write.fields,
                                                                 write.llm ? route.llmLimit : route.writeLimit);
  v09WriteUpstreamResultWithOptions(w, reply, route.form, write.llm);
}

}  // namespace

AgencyBuild v09AgencyUpstreamRequest(const AgencyRoute& route, Json body) {
  auto guarded = v09CheckCommonPostGuards(std::move(body));
  if (auto* refusal = std::get_if<PartnerRefusal>(&guarded)) return std::move(*refusal);
  const AgencyPost& post = std::get<AgencyPost>(guarded);
  const AgencyAction* action = findActionNamed(route.actions, post.action);
  if (action == nullptr) return v09Refusal(403, "FORBIDDEN_PARTNER_ACTION");

  std::optional<std::int64_t> revision;
  // A null counts as not given, and a route that does not take the member ignores even a malformed
  // one. Where it is taken, 1000000001 is refused before the action's own checks run.
  if (const Json* given = jsonMember(post.body, "expected_revision");
      route.takesExpectedRevision && given != nullptr && !given->is_null()) {
    revision = v02StrictIntRange(*given, 0, kMaxExpectedRevision);
    if (!revision) return v09Refusal(400, "INVALID_FIELDS");
  }
  AgencyBuild built = action->check(post.body);
  // A refusal from the check passes through unchanged. The action and revision are set after the
  // check, so they replace anything it stored under those names.
  if (auto* write = std::get_if<AgencyWrite>(&built)) {
    write->fields["action"] = post.action;
    if (revision) write->fields["expected_revision"] = *revision;
  }
  return built;
}

void serveAgencyRoute(Desktop& desk, const Request& r, ReplyWriter& w, const AgencyRoute& route) {
  if (!requireMethod(r, w, {"GET", "POST"}, v09GuardErrorReply("METHOD_NOT_ALLOWED"))) return;
  if (r.method == "GET") return serveRead(desk, w, route);
  serveWrite(desk, r, w, route);
}

}  // namespace velkin
