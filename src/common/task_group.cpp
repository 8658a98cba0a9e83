/*
 * Runs each task on a thread of its own and keeps the thread in a mutex-guarded list until its
 * done flag lets a later spawn drop it or joinAll takes it.
 */
#include "common/task_group.h"

#include "common/tasks.h"

namespace velkin {

TaskGroup::~TaskGroup() { joinAll(); }

void TaskGroup::spawn(std::string name, std::function<void()> fn) {
  // Declared before the lock, so it is destroyed after the mutex is released.
  std::list<Task> finished;
  std::lock_guard lock(mu_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    auto next = std::next(it);
    if (it->done->load()) finished.splice(finished.end(), tasks_, it);
    it = next;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  tasks_.push_back(Task{std::jthread([name = std::move(name), fn = std::move(fn), done] {
                          guard(name, fn);
                          done->store(true);
                        }),
                        done});
  // `finished` joins its threads when it goes out of scope; they have returned already.
}

void TaskGroup::joinAll() {
  while (true) {
    std::list<Task> running;
    {
      std::lock_guard lock(mu_);
      // Joining without the mutex lets a running task still call spawn.
      running.swap(tasks_);
    }
    if (running.empty()) return;
    running.clear();  // joins
  }
}

}  // namespace velkin
