/*
 * Turns a day-service answer into the reply a partner page sees. v02WriteUpstreamResult sorts the
 * answer into one of three outcomes, unavailable, accepted or rejected, and the other functions
 * build the body or status for each. Upstream content is passed through the caller's scrubber, if
 * there is one, and every outcome leaves through writePartnerV07JSON.
 */
#include "living/kit/partner_envelope.h"

#include "common/text.h"
#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

// A string member that is not blank, as it came; nullptr otherwise.
const std::string* nonBlankString(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  const std::string& s = it->get_ref<const std::string&>();
  return trimSpace(s).empty() ? nullptr : &s;
}

}  // namespace

int v02PassedOnStatus(int upstreamStatus) {
  // Only these four refusals keep their status. Any other, such as 404 or 422, goes out as 200,
  // and the page has to read "ok" in the body.
  const int s = upstreamStatus;
  return s == 400 || s == 403 || s == 409 || s == 429 ? s : 200;
}

bool v02IsRouteMissingCode(const Json& doc) {
  const auto it = doc.find("reason_code");
  const std::string code = it != doc.end() && it->is_string()
                               ? toUpperUnicode(trimSpace(it->get_ref<const std::string&>()))
                               : std::string();
  // A 404 without a code counts as a missing route. One with a code of its own, such as
  // "ITEM_NOT_FOUND", is an answer from an existing route.
  return code.empty() || code == "NOT_FOUND" || code == "ROUTE_NOT_FOUND";
}

Json v02UpstreamRejection(const Json& doc) {
  // The reply is built from nothing, so other members of the upstream document are not carried
  // over.
  Json out{{"ok", false}};
  if (const std::string* reason = nonBlankString(doc, "reason")) {
    out["reason"] = *reason;
  } else if (const std::string* code = nonBlankString(doc, "reason_code")) {
    out["reason"] = *code;
  } else {
    out["reason"] = "UPSTREAM_REJECTED";
  }
  if (const std::string* code = nonBlankString(doc, "reason_code")) out["reason_code"] = trimmed(*code);
  return out;
}

Json applyPartnerScrub(PartnerScrub scrub, const Json& value) { return scrub ? scrub(value) : value; }

Json v02UnavailableReply(std::string_view reason) {
  return Json{{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", reason}};
}

Json v02BuildPartnerEnvelope(const Json& upstream, std::string_view kind, PartnerScrub scrub) {
  const auto data = upstream.find("data");
  // Flat means there is no "data" object, so the whole document is the payload.
  // {"ok":true,"items":[1]} with kind "list" gives {"items":[1]} under both "data" and "list", and
  // "items" again at the top level.
  const bool flat = data == upstream.end() || !data->is_object();
  Json payload = flat ? upstream : *data;
  if (flat && payload.is_object()) {
    for (const char* own : {"ok", "unavailable", "supported"}) payload.erase(own);
  }
  // Scrubbing comes before the payload is copied into the envelope, so each of those copies is the
  // scrubbed one.
  payload = applyPartnerScrub(scrub, payload);

  Json envelope{{"ok", true},
                {"unavailable", false},
                {"supported", true},
                {"view", "partner_default"},
                {"data", payload},
                {std::string(kind), payload}};
  if (flat && payload.is_object()) {
    for (const auto& [key, value] : payload.items()) {
      // Names already in the envelope win, so an upstream "view" or "data" cannot replace the
      // envelope's own.
      if (!envelope.contains(key)) envelope[key] = value;
    }
  }
  if (const std::string* status = nonBlankString(upstream, "status")) envelope["status"] = trimmed(*status);
  return envelope;
}

void v02WriteUpstreamResult(ReplyWriter& w, const PhoneReply& upstream, std::string_view unavailableReason,
                            PartnerScrub scrub, std::string_view kind) {
  // The document is tested for presence before members() is read; the order of these conditions
  // matters.
  const bool usable = !upstream.failed() && upstream.status < 500 && upstream.doc && upstream.doc->members().is_object();
  if (!usable || (upstream.status == 404 && v02IsRouteMissingCode(upstream.doc->members()))) {
    writePartnerV07JSON(w, 200, v02UnavailableReply(unavailableReason));
    return;
  }
  const Json& doc = upstream.doc->members();
  const auto ok = doc.find("ok");
  // Only an explicit false is a rejection; a missing or non-boolean "ok" counts as accepted.
  if (ok == doc.end() || !ok->is_boolean() || ok->get<bool>()) {
    writePartnerV07JSON(w, 200, v02BuildPartnerEnvelope(doc, kind, scrub));
    return;
  }
  writePartnerV07JSON(w, v02PassedOnStatus(upstream.status), applyPartnerScrub(scrub, v02UpstreamRejection(doc)));
}

}  // namespace velkin
