// The companion's reply during an adult scene, judged by the day service before the partner sees
// it ("validate_rendered_turn"), and the scene permit's beat that a passed reply moves forward
// ("advance_beat", the companion's own action, carrying its phone capability token).
//
// judgeRenderedReply is the whole reading of the day service's answer, pure: the verdict
// (data.validation.decision|verdict|action, data.decision|verdict, decision|verdict), the safe
// text (safe_output|rewritten_text|fallback_text at the same three levels) and the reason
// (data.validation.reason_code|reason, data.reason_code|reason, reason_code|reason|error), each
// the first non-blank string, trimmed. A non-PASS decision always carries a replacement text.
//
// The I/O shell never fails a turn: a day service that is down (one 240 ms probe), slow (2.5 s)
// or answers no document leaves the judgement to the reply itself (offlineAdultTurnVerdict).
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "conversation/talk/run_relay.h"
#include "living/kit/phone_client.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

class WslHost;

struct RenderedReplyJudgement {
  ReplyVerdict verdict;
  bool advanceBeat = false;  // the reply passed: the permit's beat moves forward
  bool operator==(const RenderedReplyJudgement&) const = default;
};

// The judgement of a reply given the day service's answer (no document: it could not judge) with
// its HTTP status, and the gateway run's status ("completed" when blank).
RenderedReplyJudgement judgeRenderedReply(const std::optional<Json>& doc, int httpStatus,
                                          std::string_view upstreamStatus, std::string_view reply);

// The body of "validate_rendered_turn": the reply as given, the upstream status, and the permit id
// (trimmed) only when it is not blank.
Json renderedReplyValidationBody(std::string_view reply, std::string_view upstreamStatus, std::string_view permitID);

// Asks the day service and, when the reply passed, advances the permit's beat.
ReplyVerdict validateRenderedAdultTurn(PhoneClient& phone, const WslHost& host, const Config& cfg,
                                       std::string_view reply, std::string_view upstreamStatus,
                                       std::string_view permitID);

// "advance_beat" for the permit (operation key "desk-beat-..."), with the capability token when
// the capability file has one; nothing for a blank id or a closed day port; the reply is ignored.
void advanceAdultPermitBeat(PhoneClient& phone, const WslHost& host, const Config& cfg, std::string_view permitID);

}  // namespace velkin
