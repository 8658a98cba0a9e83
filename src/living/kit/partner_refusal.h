// A partner route's refusal: the one value with which every partner frame and route answers a
// request it will not carry to the day service, and its one writer.
//
// The reply is {"ok": false} with "reason", "error" and "reason_code" where they are set, and the
// members the route's own contract adds (a "detail" sentence, "supported": false, a "field", a
// "reason_code" of null ...). An added member of the same name as a set one is written instead
// of it. The writer answers through writePartnerV07JSON, so a refusal passes the same
// subject-private walk as every other partner reply.
//
//   return PartnerRefusal{.status = 403, .reason = "FORBIDDEN_ACTOR_SIDE", .extra = {{"detail", kWhy}}};
//   ...
//   writePartnerRefusal(w, refusal);
#pragma once

#include "common/json.h"
#include "server/reply_writer.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

struct PartnerRefusal {
  int status = 400;
  std::optional<std::string> reason{};
  std::optional<std::string> error{};
  std::optional<std::string> reasonCode{};
  Json extra = Json::object();
  bool operator==(const PartnerRefusal&) const = default;

  // {"ok": false, ...} as described above.
  Json reply() const;
};

// {"ok": false, "reason": reason}
PartnerRefusal partnerRefusal(int status, std::string_view reason);
// {"ok": false, "error": code, "reason": code}
PartnerRefusal partnerCodedRefusal(int status, std::string_view code);
// A refusal another part of the desktop wrote as a whole reply ({"ok": false, ...}): its reason,
// error and reason_code when they are texts, the rest as added members.
PartnerRefusal partnerRefusalOf(int status, const Json& reply);

void writePartnerRefusal(ReplyWriter& w, const PartnerRefusal& refusal);

}  // namespace velkin
