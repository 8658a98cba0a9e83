/*
 * Turns a stage mode's refusal reason into a status 400 partner reply.
 */
#include "features/stage/stage_mode_request.h"

#include "living/kit/partner_refusal.h"

namespace velkin {

void writeStageModeRefusal(ReplyWriter& w, std::string_view reason) {
  writePartnerRefusal(w, partnerRefusal(400, reason));
}

}  // namespace velkin
