#include "living/runtime/reunion_anchor.h"

#include "common/config_store.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "server/desktop.h"

namespace velkin {

using namespace std::chrono_literals;

void captureReunionAnchorBeforeQuit(Desktop& desk) {
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return;
  const auto deadline = std::chrono::steady_clock::now() + 380ms;
  auto left = [deadline] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  const Json body = {{"action", "capture"}};
  const PhoneReply first = desk.phone().phonePostJSON(kReunionCapturePath, body, left());
  if (!first.failed() && first.status != 404) return;
  if (left() <= 40ms) return;
  desk.phone().phonePostJSON(kHomeReunionAnchorPath, body, left());
}

}  // namespace velkin
