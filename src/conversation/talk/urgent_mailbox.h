// The day-service notices around an urgent chat turn: the partner's arrival, told before the
// gate runs, and the clearing of the phone-mailbox message that the turn has answered.
//
// Both probe the day service's port first (240 ms) and do nothing when it is closed; their
// replies never change the turn. They take the phone client and the day port rather than the
// Desktop, since the arrival notice runs on a background task of its own.
#pragma once

#include "common/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class PhoneClient;

// POST /api/phone/emotion/tension {"action": "partner_arrive", "partner_urgent": urgent}, 1.2 s.
void notifyPartnerArriveAsync(PhoneClient& phone, bool urgent);

// Clears the answered message: the message id when the day service accepts it (status 200);
// otherwise the entries of the pending list that selectUrgentPendingIDs picks for the user's text.
// Each call to /api/phone/autonomy/rhythm has 1.5 s.
void consumeUrgentPendingMessage(PhoneClient& phone, const std::string& msgID,
                                 const std::string& userText);

// The ids to clear from a GET /api/phone/autonomy/rhythm document: from data.reply_rhythm's
// pending_messages when that is a non-empty list, else data's own. An entry is taken when its id
// (msg_id, else id; trimmed) is msgID, or when it is READY_TO_REPLY (any case), urgent or asked
// about by id, its id is not empty and its preview (preview_text, text or user_text; trimmed, one
// trailing "…" and then one "..." removed) is the user's text or begins it. In list order.
std::vector<std::string> selectUrgentPendingIDs(const Json& doc, std::string_view msgID, std::string_view userText);

}  // namespace velkin
