/*
 * Builds a refusal from a reason, a code or a whole reply, and turns it back into one JSON reply
 * at writing time, where the extra members go in last and so win over the named ones.
 */
#include "living/kit/partner_refusal.h"

#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

void putText(Json& reply, const char* key, const std::optional<std::string>& text) {
  if (text) reply[key] = *text;
}

// The member when it is a text, moved out of the rest.
std::optional<std::string> takeText(Json& rest, const char* key) {
  const auto it = rest.find(key);
  // A member that is not a text stays in the rest: {"reason_code": null} leaves reasonCode unset
  // and is written back as null through extra.
  if (it == rest.end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  rest.erase(it);
  return text;
}

}  // namespace

Json PartnerRefusal::reply() const {
  Json out{{"ok", false}};
  putText(out, "reason", reason);
  putText(out, "error", error);
  putText(out, "reason_code", reasonCode);
  for (const auto& [key, value] : extra.items()) out[key] = value;
  return out;
}

PartnerRefusal partnerRefusal(int status, std::string_view reason) {
  return PartnerRefusal{.status = status, .reason = std::string(reason)};
}

PartnerRefusal partnerCodedRefusal(int status, std::string_view code) {
  return PartnerRefusal{.status = status, .reason = std::string(code), .error = std::string(code)};
}

PartnerRefusal partnerRefusalOf(int status, const Json& reply) {
  Json rest = reply.is_object() ? reply : Json::object();
  // Needed because reply() copies extra over its own members: an "ok": true left here would
  // replace the false.
  rest.erase("ok");
  PartnerRefusal refusal{.status = status};
  refusal.reason = takeText(rest, "reason");
  refusal.error = takeText(rest, "error");
  refusal.reasonCode = takeText(rest, "reason_code");
  refusal.extra = std::move(rest);
  return refusal;
}

void writePartnerRefusal(ReplyWriter& w, const PartnerRefusal& refusal) {
  writePartnerV07JSON(w, refusal.status, refusal.reply());
}

}  // namespace velkin
