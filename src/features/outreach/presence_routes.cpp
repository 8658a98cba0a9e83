/*
 * Answers two read-only GET routes by gathering phone data and handing it to shaping functions
 * that build the page's document. Both probe the day service first and take an offline answer when
 * it is down. The presence route spreads its reads over background tasks and shapes whatever
 * arrived within the budget, while the day story makes one read and waits for it.
 */
#include "features/outreach/presence_routes.h"

#include "common/config_store.h"
#include "features/outreach/day_story.h"
#include "features/outreach/proactive_outreach.h"
#include "features/outreach/proactive_status.h"
#include "features/outreach/talk_presence.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kPresenceReadLimit = 1050ms;
constexpr auto kPresenceStatusLimit = 950ms;
constexpr auto kOfflineStatusLimit = 300ms;
// Leaves 1350 - 1050 = 300 ms beyond the phone reads' own limit, so a read that runs to its limit
// can still be collected.
constexpr auto kPresenceBudget = 1350ms;
constexpr auto kStoryLimit = 2200ms;
constexpr std::string_view kOnlyGet = "仅支持 GET 请求";

// The seven reads, in TalkPresenceReads' order.
const std::vector<std::string> kPresencePaths = {
    kWorldPath,
    kV03EmbodiedSocialPath,
    kEmotionTensionPath,
    kAutonomyRhythmPath,
    kTodayStoryPath,
    pathWithLimit(kDecisionsReviewPath, 3),
    kAdultIntimacyPath,
};


// One task's result: a phone read, or the proactive status.
using PresenceSlot = std::variant<PhoneReply, Json>;

TalkPresenceReads collectPresenceReads(Desktop& desk) {
  std::vector<std::function<PresenceSlot()>> jobs;
  for (const std::string& path : kPresencePaths) {
    jobs.emplace_back([path, &phone = desk.phone()]() -> PresenceSlot { return phone.phoneGetJSON(path, kPresenceReadLimit); });
  }
  // This task may start eight phone reads of its own in the same group and wait for them. It holds
  // the Desktop by reference and may still run after the budget has passed, so finishTasks must
  // run before the Desktop goes away.
  jobs.emplace_back([&desk]() -> PresenceSlot { return evaluateProactiveStatusWithTimeout(desk, kPresenceStatusLimit); });
  std::vector<std::optional<PresenceSlot>> slots =
      desk.feature<ProactiveOutreach>().runAll("presence.read", std::move(jobs), kPresenceBudget);

  // Moves the reply out of its slot, so each index may be read only once.
  auto read = [&slots](std::size_t i) {
    return slots[i] && std::holds_alternative<PhoneReply>(*slots[i]) ? std::get<PhoneReply>(std::move(*slots[i]))
                                                                      : notAnsweredInTime();
  };
  TalkPresenceReads reads{read(0), read(1), read(2), read(3), read(4), read(5), read(6), std::nullopt};
  // The status job was added after the paths, so its slot index is the path count, 7.
  if (const auto& status = slots[kPresencePaths.size()]; status && std::holds_alternative<Json>(*status)) {
    reads.proactiveStatus = std::get<Json>(*status);
  }
  return reads;
}

}  // namespace

void handleV07TalkPresence(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET"}, MethodRefusal::withError, kOnlyGet)) return;
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) {
    return writePartnerV07JSON(w, 200, talkPresenceOffline(evaluateProactiveStatusWithTimeout(desk, kOfflineStatusLimit)));
  }
  writePartnerV07JSON(w, 200, shapeTalkPresence(collectPresenceReads(desk)));
}

void handleV07DayStory(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET"}, MethodRefusal::withError, kOnlyGet)) return;
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writePartnerV07JSON(w, 200, dayStoryUnavailable());
  const PhoneReply story = desk.phone().phoneGetJSON(kTodayStoryPath, kStoryLimit);
  if (story.failed() || !story.doc || story.status == 404) return writePartnerV07JSON(w, 200, dayStoryUnavailable());
  writePartnerV07JSON(w, 200, shapeDayStory(story.doc->members()));
}

}  // namespace velkin
