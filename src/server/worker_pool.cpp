#include "server/worker_pool.h"

namespace velkin {

WorkerPool::WorkerPool(WorkerPoolLimits limits) : limits_(limits) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> task) {
  std::unique_lock lock(mu_);
  if (stopping_) return;
  tasks_.push_back(std::move(task));
  // Free: waiting for work, or done with a task and on the way back to take the next.
  const std::size_t free = alive_ - busy_.load();
  if (free >= tasks_.size() || alive_ >= limits_.maxWorkers) {
    lock.unlock();
    wake_.notify_one();
    return;
  }
  // No free worker: a new one, in the slot of one that ended (joined first) or a new slot.
  std::size_t slot = threads_.size();
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
    if (threads_[slot].joinable()) threads_[slot].join();  // it has left work(); this is at once
  } else {
    threads_.emplace_back();
  }
  ++alive_;
  threads_[slot] = std::thread([this, slot] { work(slot); });
}

void WorkerPool::work(std::size_t slot) {
  std::unique_lock lock(mu_);
  while (true) {
    bool woke = true;
    if (tasks_.empty() && !stopping_) {
      woke = wake_.wait_for(lock, limits_.idleLimit, [this] { return stopping_ || !tasks_.empty(); });
    }
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      ++busy_;
      lock.unlock();
      task();
      task = nullptr;  // its captures go on this thread, outside the lock
      --busy_;  // counted free again before it takes the lock, so no worker is started for nothing
      lock.lock();
      continue;
    }
    if (stopping_ || (!woke && alive_ > limits_.warm)) break;
  }
  --alive_;
  freeSlots_.push_back(slot);
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    threads.swap(threads_);
    freeSlots_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
}

std::size_t WorkerPool::workers() const {
  std::lock_guard lock(mu_);
  return alive_;
}

std::size_t WorkerPool::busyWorkers() const { return busy_.load(); }

}  // namespace velkin
