/*
 * Serves a v0.8 route from its V08Route record. The handler bound at start-up enters
 * serveV08Route, which sends a GET to serveRead and a POST to servePost. A POST is rebuilt into a
 * new request before the phone is contacted, and the answer is then sorted into unavailable,
 * refused or successful. The record is passed by reference all the way, and no state is kept
 * between requests.
 */
#include "features/traces/v08_frame.h"

#include "common/config_store.h"
#include "common/text.h"
#include "living/kit/action_lookup.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"
#include "living/kit/route_registry.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <algorithm>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kReadLimit = 5s;
constexpr std::string_view kNotCompleted = "操作未完成";


// The member's trimmed text when it is a string; "" otherwise.
std::string trimmedMember(const Json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? trimmed(it->get_ref<const std::string&>()) : std::string();
}

// Tells a route that is not there from an action that found nothing: a 404 with "TRACE_NOT_FOUND"
// gives false here and reaches the partner as a refusal.
bool routeMissing(const Json& doc) {
  const std::string code = toUpperUnicode(trimmedMember(doc, "reason_code"));
  return code.empty() || code == "NOT_FOUND" || code == "ROUTE_NOT_FOUND";
}

// A missing ok, or one such as 0 or "false", does not count as a refusal; the HTTP status then
// decides.
bool okIsFalse(const Json& doc) {
  const auto it = doc.find("ok");
  return it != doc.end() && it->is_boolean() && !it->get<bool>();
}

// With {"reason_code": " expired "} alone, both reason and reason_code come out as "expired"; the
// letter case is kept.
Json actionRefusal(const Json& doc) {
  const std::string reason = trimmedMember(doc, "reason");
  const std::string code = trimmedMember(doc, "reason_code");
  Json out{{"ok", false}, {"reason", !reason.empty() ? reason : !code.empty() ? code : std::string(kNotCompleted)}};
  if (!code.empty()) out["reason_code"] = code;
  return out;
}

void writeUnavailable(ReplyWriter& w, const V08Route& route) {
  writePartnerV07JSON(w, 200, v02UnavailableReply(route.unavailable));
}

void serveRead(Desktop& desk, ReplyWriter& w, const V08Route& route) {
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeUnavailable(w, route);
  const PhoneReply got = desk.phone().phoneGetJSON(std::string(route.phonePath), kReadLimit);
  v02WriteUpstreamResult(w, got, route.unavailable, route.scrub, route.kind);
}

void servePost(Desktop& desk, const Request& r, ReplyWriter& w, const V08Route& route, std::size_t cap) {
  Json body;
  if (!decodeStrictJSONObject(w, r, static_cast<std::int64_t>(cap), &body)) {
    return writePartnerRefusal(w, partnerCodedRefusal(400, "BAD_JSON"));
  }
  auto outcome = rebuildV08Request(route, body);
  if (const auto* refused = std::get_if<PartnerRefusal>(&outcome)) return writePartnerRefusal(w, *refused);
  // Refers into outcome, and its action points into route.actions, so both have to stay alive
  // until the post returns.
  const V08Rebuilt& rebuilt = std::get<V08Rebuilt>(outcome);
  // Probed only after the rebuild, so a faulty request gets its 400 or 403 even while the port is
  // closed.
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeUnavailable(w, route);
  const PhoneReply got =
      desk.phone().phonePostPartnerCSRFJSON(std::string(route.phonePath), rebuilt.request, rebuilt.action->limit);
  v08WriteActionResult(w, got, route);
}

}  // namespace

std::variant<V08Rebuilt, PartnerRefusal> rebuildV08Request(const V08Route& route, const Json& body) {
  const std::optional<std::string> name = v02ExtractAction(body);
  if (!name || name->empty()) return partnerCodedRefusal(400, "MISSING_ACTION");
  // Runs before the action lookup: a body with both "uid" and an unknown action answers 400, not
  // 403.
  if (!route.forbiddenField(body).empty()) return partnerCodedRefusal(400, "INVALID_FIELDS");

  const V08Action* action = findActionNamed(route.actions, *name);
  if (action == nullptr) {
    for (const V08SubjectOnlyAction& own : route.subjectOnly) {
      if (own.name == *name) return partnerCodedRefusal(403, own.code);
    }
    return partnerRefusal(403, "FORBIDDEN_PARTNER_ACTION");
  }

  // The request starts from the action's own name rather than from a copy of the body, so a
  // partner member gets in only if the check adds it.
  V08Rebuilt rebuilt{action, Json{{"action", action->name}}};
  if (action->check) {
    // A check may have added members before it refuses; the half-built request is dropped with
    // this return.
    if (auto refused = action->check(body, rebuilt.request)) return std::move(*refused);
  }
  // Set after the check, so the minted key replaces anything the check might have stored under
  // that name.
  if (!action->keyPrefix.empty()) rebuilt.request["operation_key"] = mintOpKey(action->keyPrefix);
  return rebuilt;
}

void v08WriteActionResult(ReplyWriter& w, const PhoneReply& upstream, const V08Route& route) {
  if (upstream.failed() || upstream.status >= 500 || !upstream.doc || !upstream.doc->members().is_object()) {
    return writeUnavailable(w, route);
  }
  const Json& doc = upstream.doc->members();
  // Has to come before the test for 400 and above, which would otherwise turn a missing route into
  // a refusal.
  if (upstream.status == 404 && routeMissing(doc)) return writeUnavailable(w, route);
  if (okIsFalse(doc) || upstream.status >= 400) return writePartnerV07JSON(w, 200, actionRefusal(doc));
  writePartnerV07JSON(w, 200, v02BuildPartnerEnvelope(doc, route.kind, route.scrub));
}

void serveV08Route(Desktop& desk, const Request& r, ReplyWriter& w, const V08Route& route, std::size_t bodyCap) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::withError)) return;
  if (r.method == "GET") return serveRead(desk, w, route);
  servePost(desk, r, w, route, bodyCap);
}

void bindV08Route(PartnerRouteBindings& bindings, const V08Route& route) {
  const std::size_t cap = partnerRouteBodyCap(route.pattern);
  // The cap is copied into the handler, while the route is held by reference.
  bindings.bind(route.pattern, [&route, cap](Desktop& desk, const Request& r, ReplyWriter& w) {
    serveV08Route(desk, r, w, route, cap);
  });
}

}  // namespace velkin
