#include "features/outreach/proactive_outreach.h"

#include "common/log.h"
#include "living/phone_client.h"

#include <condition_variable>
#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kClaimLimit = 900ms;

// The slots one readAll shares with its tasks.
struct ReadSlots {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<PhoneReply> replies;
  std::size_t done = 0;
};

PhoneReply notAnswered() {
  PhoneReply reply;
  reply.error = "no answer in time";
  reply.transport = TransportFailure::timeout;
  return reply;
}

}  // namespace

ProactiveOutreach::ProactiveOutreach(PhoneClient& phone, OutreachClock clock) : phone_(phone), clock_(std::move(clock)) {}

ProactiveOutreach::~ProactiveOutreach() { tasks_.joinAll(); }

SystemTime ProactiveOutreach::now() const { return clock_.now ? clock_.now() : std::chrono::system_clock::now(); }

int ProactiveOutreach::localMinuteOfDay() const {
  if (clock_.localMinuteOfDay) return clock_.localMinuteOfDay();
  const std::time_t t = std::chrono::system_clock::to_time_t(now());
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_hour * 60 + local.tm_min;
}

std::vector<PhoneReply> ProactiveOutreach::readAll(const std::vector<std::string>& paths,
                                                   std::chrono::milliseconds limit, std::chrono::milliseconds grace) {
  auto slots = std::make_shared<ReadSlots>();
  slots->replies.assign(paths.size(), notAnswered());
  std::vector<bool> started(paths.size(), false);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    try {
      tasks_.spawn("proactive.read", [slots, i, path = paths[i], limit, &phone = phone_] {
        PhoneReply reply = phone.phoneGetJSON(path, limit);
        std::lock_guard lock(slots->mu);
        slots->replies[i] = std::move(reply);
        ++slots->done;
        slots->cv.notify_all();
      });
      started[i] = true;
    } catch (const std::exception& e) {
      logf("proactive: read of {} not started: {}", paths[i], e.what());
    }
  }
  std::unique_lock lock(slots->mu);
  const std::size_t expected = static_cast<std::size_t>(std::count(started.begin(), started.end(), true));
  slots->cv.wait_for(lock, limit + grace, [&] { return slots->done >= expected; });
  return slots->replies;  // copied once; what a late task writes afterwards is not looked at
}

void ProactiveOutreach::claimReadyMessages() {
  try {
    tasks_.spawn("proactive.claim", [&phone = phone_] {
      (void)phone.phonePostJSON("/api/phone/autonomy/rhythm", Json{{"action", "claim_ready_messages"}}, kClaimLimit);
    });
  } catch (const std::exception& e) {
    logf("proactive: claim not started: {}", e.what());
  }
}

}  // namespace velkin
