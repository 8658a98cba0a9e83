/*
 * Makes up to two posts under one shared deadline, which starts after the probe, so that quitting
 * is held up only briefly.
 */
#include "living/runtime/reunion_anchor.h"

#include "common/config_store.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/runtime/day_runtime.h"
#include "server/desktop.h"

namespace velkin {

void captureReunionAnchorBeforeQuit(Desktop& desk) {
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return;
  const DayTimings& t = desk.dayRuntime().timings();
  const auto deadline = std::chrono::steady_clock::now() + t.reunionLimit;
  // Computed anew for each post: if the first takes 100 of 380 ms, the second gets 280.
  auto left = [deadline] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  const Json body = {{"action", "capture"}};
  const PhoneReply first = desk.phone().phonePostJSON(kReunionCapturePath, body, left());
  if (!first.failed() && first.status != 404) return;
  // A first post that used everything up leaves zero or less, which also ends here.
  if (left() <= t.reunionSecondPostMinimum) return;
  desk.phone().phonePostJSON(kHomeReunionAnchorPath, body, left());
}

}  // namespace velkin
