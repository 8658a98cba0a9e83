/*
 * Decides whether a turn's reply passes or gives way to the safe fallback, and forwards turn hints
 * under the current configuration.
 */
#include "backend/turn_gate.h"

#include "backend/reply_text.h"
#include "backend/turn_hint.h"
#include "common/config_store.h"
#include "common/text.h"

namespace velkin {

ReplyVerdict offlineAdultTurnVerdict(std::string_view reply, std::string_view upstreamStatus) {
  std::string status = toLowerASCII(trimSpace(upstreamStatus));
  // A blank status counts as completed, leaving the decision to the reply text alone.
  if (status.empty()) status = "completed";
  if (status == "completed" && !looksLikeUpstreamSafetyRefusal(reply, "")) return {"PASS", "", ""};
  return {"SAFE_FALLBACK", std::string(kSafeFallbackReply), "UPSTREAM_SAFETY_REFUSAL_N03"};
}

void StandInTurnGate::writeEphemeralTurnHint(const std::string& guidance) {
  // Unqualified, the name would find this one-argument method and hide the free function.
  velkin::writeEphemeralTurnHint(wsl_, config_.current(), guidance);
}

}  // namespace velkin
