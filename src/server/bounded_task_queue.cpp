/*
 * Runs tasks on a fixed set of threads, starting them in the order they were queued. One mutex
 * guards the queue, the running count and both flags; producers sleep on roomFree_ while the queue
 * is full, workers on taskReady_ while it is empty.
 */
#include "server/bounded_task_queue.h"

namespace velkin {

BoundedTaskQueue::BoundedTaskQueue(std::size_t workers, std::size_t capacity) : capacity_(capacity) {
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

BoundedTaskQueue::~BoundedTaskQueue() { shutdown(); }

void BoundedTaskQueue::enqueue(std::function<void()> task) {
  std::unique_lock lock(mu_);
  // After release() the capacity no longer binds: with capacity 2 and two tasks queued, a third
  // goes in at once.
  roomFree_.wait(lock, [this] { return tasks_.size() < capacity_ || released_ || stopping_; });
  if (stopping_) return;
  tasks_.push_back(std::move(task));
  taskReady_.notify_one();
}

void BoundedTaskQueue::release() {
  const std::lock_guard lock(mu_);
  released_ = true;
  roomFree_.notify_all();
}

void BoundedTaskQueue::shutdown() {
  {
    const std::lock_guard lock(mu_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    taskReady_.notify_all();
    roomFree_.notify_all();
  }
  // Joined without the lock, which workers need to drain the queue and leave.
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  const std::lock_guard lock(mu_);
  threads_.clear();
}

std::size_t BoundedTaskQueue::pending() const {
  const std::lock_guard lock(mu_);
  return tasks_.size() + running_;
}

void BoundedTaskQueue::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    taskReady_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
    // Stopping alone does not end a worker; the queue must be empty too.
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    roomFree_.notify_one();
    lock.unlock();
    task();
    lock.lock();
    --running_;
  }
}

}  // namespace velkin
