// Background tasks that an object owns: each runs on a thread of its own under the named guard
// (common/tasks.h), and joinAll() (which the destructor calls) waits for all of them, so no task
// outlives the state it uses. A task must not join its own group.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velkin {

class TaskGroup {
 public:
  TaskGroup() = default;
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts fn under guard(name, fn); finished tasks are joined on the way.
  void spawn(std::string name, std::function<void()> fn);
  // Waits for every task, including those started by tasks while it waits.
  void joinAll();

 private:
  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mu_;
  std::list<Task> tasks_;
};

}  // namespace velkin
