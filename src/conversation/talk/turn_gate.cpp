/*
 * Decides a reply's verdict from its text and status alone.
 */
#include "conversation/talk/turn_gate.h"

#include "common/text.h"
#include "conversation/talk/reply_text.h"

namespace velkin {

ReplyVerdict offlineAdultTurnVerdict(std::string_view reply, std::string_view upstreamStatus) {
  std::string status = toLowerASCII(trimSpace(upstreamStatus));
  if (status.empty()) status = "completed";
  // Both tests must hold: "refused" with an empty reply falls back, and so does a completed run
  // whose text reads like a refusal.
  if (status == "completed" && !looksLikeUpstreamSafetyRefusal(reply, "")) return {"PASS", "", ""};
  return {"SAFE_FALLBACK", std::string(kSafeFallbackReply), "UPSTREAM_SAFETY_REFUSAL_N03"};
}

}  // namespace velkin
