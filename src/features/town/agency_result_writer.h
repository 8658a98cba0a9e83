// The replies of the two v0.9 partner routes. Every reply carries llm_calls and goes out through
// writePartnerV07JSON, so the program-wide partner filter applies last.
//
//   unavailable, 200    {ok: false, unavailable: true, supported: false, reason: <sentence>, llm_calls: 0}
//   guard error         {ok: false, error: C, reason: C, reason_code: C, llm_calls: 0, <extra>}
//   upstream error      {ok: false, reason, llm_calls: 0, reason_code and error (the upstream
//                       code, when it gave one), detail}; 400, 403, 404, 409 and 429 as the day
//                       service answered, 502 and 503 for a failed language-model generation,
//                       200 otherwise
//   success, 200        the partner envelope (living/kit/partner_envelope.h) with schema,
//                       private_text_included false, llm_calls and the upstream's action,
//                       command_status, zero_write, source_kind, generation_mode and receipt;
//                       in language-model mode also model_name, provider and usage
//
// The day service's answer maps onto them in this order:
//   1. the call failed: a time-out in language-model mode gives 502 LLM_GENERATION_FAILED with a
//      detail; any other failure the unavailable reply;
//   2. no document: unavailable;
//   3. 500 or above (unless 502 or 503 with the code LLM_UNCONFIGURED or LLM_GENERATION_FAILED),
//      or 404 without a code or with NOT_FOUND or ROUTE_NOT_FOUND: unavailable;
//   4. ok false, a failed generation, or any other status of 400 or above: the upstream error
//      (a refusal is never reported as success, whether or not it says ok false);
//   5. otherwise the success envelope.
// Texts from the day service (code, reason, detail, source_kind, model and provider names,
// receipts) are secret-redacted and cut.
#pragma once

#include <string_view>

#include "common/json.h"
#include "features/town/agency_guards.h"
#include "living/kit/partner_envelope.h"
#include "living/kit/phone_types.h"
#include "server/reply_writer.h"

namespace velkin {

// What a route's replies are made of.
struct AgencyReplyForm {
  std::string_view kind;                // the envelope's member beside data: "living_agency", ...
  std::string_view schema;              // "phone.v09.living_agency.v1", ...
  std::string_view unavailable;         // the sentence that the module is not connected
  PartnerScrub scrub = nullptr;         // of the document
  PartnerScrub receiptScrub = nullptr;  // of the top-level receipt; null for nothing
};

struct AgencyReply {
  int status = 200;
  Json body;
  bool operator==(const AgencyReply&) const = default;
};

Json v09UnavailableReply(std::string_view sentence);
// The guard error reply; extra members are copied over the standard ones.
Json v09GuardErrorReply(std::string_view code, const Json& extra = Json::object());
// The reply to the day service's answer (steps 1 to 5 above), before the partner filter.
AgencyReply v09UpstreamReply(const PhoneReply& upstream, const AgencyReplyForm& form, bool llmMode);

void v09WriteUnavailable(ReplyWriter& w, std::string_view sentence);
void v09WriteUpstreamResultWithOptions(ReplyWriter& w, const PhoneReply& upstream, const AgencyReplyForm& form,
                                       bool llmMode);

}  // namespace velkin
