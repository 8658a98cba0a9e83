// The companion's own day in a few plain sentences for the model before a chat turn: its mood
// and open quarrels, a small thing it meant to mention, a favour it wants to ask (from the
// emotional-tension document), an illness and its pocket money (the town ecology), and who is in
// the room and what its hands hold (the embodied social state).
//
// The sentence builders are pure and take the documents' `data` objects (null: not readable).
// The two readers fetch the documents over the phone API and never fail: what they cannot read
// contributes nothing. Limits: tension 0.6 s; ecology and social state 0.55 s each, after one
// 240 ms probe of the day port, so a hint costs at most about 1.9 s.
#pragma once

#include "common/json.h"
#include "living/kit/phone_client.h"

#include <string>
#include <vector>

namespace velkin {

// Low mood, asked-for space, an open rupture, a surfaced note, an open favour, in that order.
std::vector<std::string> emotionalTensionSentences(const Json* tensionData);
// The illness, the ledger and the co-presence sentence, in that order.
std::vector<std::string> worldTurnSentences(const Json* ecologyData, const Json* socialData);

// The emotional sentences and then the world hint, joined by one blank; "" when there is
// nothing to say. The caller has probed the day port already.
std::string buildEmotionalTensionTurnHint(PhoneClient& phone);
// The world sentences joined by one blank; "" when there is nothing to say or the port is closed.
std::string buildV03WorldTurnHint(PhoneClient& phone);

}  // namespace velkin
