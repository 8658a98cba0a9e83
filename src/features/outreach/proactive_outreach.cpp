/*
 * Runs phone calls as background tasks for the evaluations and supplies the time they work with.
 * readAll turns paths into jobs, runs them together and fills each gap with a time-out reply, so
 * callers can index the result by path order. Tasks started here may outlive the call that started
 * them, and finishTasks joins them.
 */
#include "features/outreach/proactive_outreach.h"

#include "common/log.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"

#include <ctime>
#include <memory>
#include <mutex>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kClaimLimit = 900ms;

}  // namespace

PhoneReply notAnsweredInTime() {
  PhoneReply reply;
  reply.error = "no answer in time";
  reply.transport = TransportFailure::timeout;
  return reply;
}

ProactiveOutreach::ProactiveOutreach(PhoneClient& phone, OutreachClock clock) : phone_(phone), clock_(std::move(clock)) {}

ProactiveOutreach::~ProactiveOutreach() { finishTasks(); }

SystemTime ProactiveOutreach::now() const { return clock_.now ? clock_.now() : std::chrono::system_clock::now(); }

int ProactiveOutreach::localMinuteOfDay() const {
  // With only now replaced, the minute still follows from it: local 22:05 gives 22 * 60 + 5 =
  // 1325.
  if (clock_.localMinuteOfDay) return clock_.localMinuteOfDay();
  const std::tm local = localTm(now());
  return local.tm_hour * 60 + local.tm_min;
}

std::vector<PhoneReply> ProactiveOutreach::readAll(const std::vector<std::string>& paths,
                                                   std::chrono::milliseconds limit, std::chrono::milliseconds grace) {
  std::vector<std::function<PhoneReply()>> jobs;
  jobs.reserve(paths.size());
  for (const std::string& path : paths) {
    // path is copied because a late task can run on after the caller's vector is gone.
    jobs.emplace_back([path, limit, &phone = phone_] { return phone.phoneGetJSON(path, limit); });
  }
  std::vector<std::optional<PhoneReply>> answered = runAll("proactive.read", std::move(jobs), limit + grace);
  std::vector<PhoneReply> replies;
  replies.reserve(answered.size());
  for (std::optional<PhoneReply>& reply : answered) replies.push_back(reply ? std::move(*reply) : notAnsweredInTime());
  return replies;
}

bool ProactiveOutreach::spawnTask(const std::string& name, std::function<void()> fn) {
  try {
    tasks_.spawn(name, std::move(fn));
    return true;
  } catch (const std::exception& e) {
    logf("proactive: task {} not started: {}", name, e.what());
    // startAll does not count a task that failed to start, so collect does not wait for it and its
    // slot stays empty.
    return false;
  }
}

void ProactiveOutreach::finishTasks() { tasks_.joinAll(); }

void ProactiveOutreach::claimReadyMessages() {
  (void)spawnTask("proactive.claim", [&phone = phone_] {
    (void)phone.phonePostJSON(kAutonomyRhythmPath, Json{{"action", "claim_ready_messages"}}, kClaimLimit);
  });
}

}  // namespace velkin
