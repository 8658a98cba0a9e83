// The proactive outreach's own state: the clock its evaluations read and the background tasks they
// start (the parallel phone reads and the claim of due messages). The application builds one and
// hands it to Desktop (Desktop::proactive()); the status evaluation, the talk presence and the
// room display use it.
//
// Tasks run on the object's TaskGroup, so none outlives it: the destructor joins them, and each is
// bounded by its phone call's time limit. A task holds only the phone client (built before this
// object and destroyed after it) and the shared slots it writes, never the caller's stack, so an
// evaluation that stops waiting leaves its late reads writing where nobody reads.
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "common/task_group.h"
#include "living/kit/phone_types.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velkin {

class PhoneClient;

// The stand-in result of a read that has not answered within its wait: a time-out.
PhoneReply notAnsweredInTime();

// Where an evaluation takes the time from. Empty members use the system clock; the minute of the
// day is then the local wall clock's hour × 60 + minute.
struct OutreachClock {
  std::function<SystemTime()> now;
  std::function<int()> localMinuteOfDay;
};

class ProactiveOutreach {
 public:
  explicit ProactiveOutreach(PhoneClient& phone, OutreachClock clock = {});
  ~ProactiveOutreach();
  ProactiveOutreach(const ProactiveOutreach&) = delete;
  ProactiveOutreach& operator=(const ProactiveOutreach&) = delete;

  SystemTime now() const;
  int localMinuteOfDay() const;

  // Jobs started together whose results are collected later (startAll, then collect).
  template <class Result>
  struct Pending {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::optional<Result>> results;
    std::size_t done = 0;
    std::size_t started = 0;
  };

  // Starts every job at once, each as a task of its own; nothing waits. A job that finds nobody
  // collecting any more still finishes and drops its result. A job must not reach into the
  // caller's stack: it holds copies and long-lived objects only.
  template <class Result>
  std::shared_ptr<Pending<Result>> startAll(const std::string& name, std::vector<std::function<Result()>> jobs);

  // Waits until every started job has finished or `budget` has passed, and copies the results
  // once, in the jobs' order; a job that has not finished by then gives nullopt.
  template <class Result>
  static std::vector<std::optional<Result>> collect(Pending<Result>& pending, std::chrono::milliseconds budget);

  // startAll, then collect.
  template <class Result>
  std::vector<std::optional<Result>> runAll(const std::string& name, std::vector<std::function<Result()>> jobs,
                                            std::chrono::milliseconds budget);

  // GETs every path at once, each with `limit` as its time limit, and waits until all have
  // answered or `limit + grace` has passed. Replies in the paths' order; one that has not
  // answered by then is a failure with status 0 (its task finishes later, unread).
  std::vector<PhoneReply> readAll(const std::vector<std::string>& paths, std::chrono::milliseconds limit,
                                  std::chrono::milliseconds grace);

  // Asks the day service, in the background, to claim the messages that are due
  // (POST /api/phone/autonomy/rhythm {"action": "claim_ready_messages"}, 0.9 s); the answer is
  // not looked at.
  void claimReadyMessages();

  // Waits for every task started so far. The owner calls it before the objects the tasks use
  // (the Desktop a status task evaluates with) go away.
  void finishTasks();

 private:
  // Starts one task; false (logged) when it could not be started.
  bool spawnTask(const std::string& name, std::function<void()> fn);

  PhoneClient& phone_;
  OutreachClock clock_;
  TaskGroup tasks_;  // last: joined first, while the rest is still there
};

template <class Result>
std::shared_ptr<ProactiveOutreach::Pending<Result>> ProactiveOutreach::startAll(
    const std::string& name, std::vector<std::function<Result()>> jobs) {
  auto pending = std::make_shared<Pending<Result>>();
  pending->results.resize(jobs.size());
  std::size_t started = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (spawnTask(name, [pending, i, job = std::move(jobs[i])] {
          Result result = job();
          std::lock_guard lock(pending->mu);
          pending->results[i] = std::move(result);
          ++pending->done;
          pending->cv.notify_all();
        })) {
      ++started;
    }
  }
  std::lock_guard lock(pending->mu);
  pending->started = started;
  return pending;
}

template <class Result>
std::vector<std::optional<Result>> ProactiveOutreach::collect(Pending<Result>& pending,
                                                              std::chrono::milliseconds budget) {
  std::unique_lock lock(pending.mu);
  pending.cv.wait_for(lock, budget, [&] { return pending.done >= pending.started; });
  return pending.results;
}

template <class Result>
std::vector<std::optional<Result>> ProactiveOutreach::runAll(const std::string& name,
                                                             std::vector<std::function<Result()>> jobs,
                                                             std::chrono::milliseconds budget) {
  return collect(*startAll(name, std::move(jobs)), budget);
}

}  // namespace velkin
