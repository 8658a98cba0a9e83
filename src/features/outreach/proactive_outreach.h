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
#include "living/phone_types.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velkin {

class PhoneClient;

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

  // GETs every path at once, each with `limit` as its time limit, and waits until all have
  // answered or `limit + grace` has passed. Replies in the paths' order; one that has not
  // answered by then is a failure with status 0 (its task finishes later, unread).
  std::vector<PhoneReply> readAll(const std::vector<std::string>& paths, std::chrono::milliseconds limit,
                                  std::chrono::milliseconds grace);

  // Asks the day service, in the background, to claim the messages that are due
  // (POST /api/phone/autonomy/rhythm {"action": "claim_ready_messages"}, 0.9 s); the answer is
  // not looked at.
  void claimReadyMessages();

 private:
  PhoneClient& phone_;
  OutreachClock clock_;
  TaskGroup tasks_;  // last: joined first, while the rest is still there
};

}  // namespace velkin
