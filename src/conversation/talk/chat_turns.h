// What the chat routes share beyond one request: the gate around every turn
// (conversation/talk/turn_gate.h) and the background tasks a turn leaves behind (the day-service notices),
// which are joined when this object goes, so none outlives what it uses. The application owns it
// and builds it after the subsystems its tasks use; the Desktop reaches it through chat().
#pragma once

#include "common/task_group.h"

#include <functional>
#include <string>

namespace velkin {

class TurnGate;

class ChatTurns {
 public:
  explicit ChatTurns(TurnGate& gate) : gate_(gate) {}
  ChatTurns(const ChatTurns&) = delete;
  ChatTurns& operator=(const ChatTurns&) = delete;

  TurnGate& gate() const { return gate_; }
  // Runs fn on a task of its own under the named guard; never waited for by the turn.
  void inBackground(std::string name, std::function<void()> fn) { tasks_.spawn(std::move(name), std::move(fn)); }
  // Waits for every background task (tests, and the destructor).
  void joinAll() { tasks_.joinAll(); }

 private:
  TurnGate& gate_;
  TaskGroup tasks_;  // last: joined before anything it uses goes away
};

}  // namespace velkin
