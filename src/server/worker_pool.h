// The HTTP server's workers: threads that start when work comes and end when it has gone.
//
// Every open connection holds a worker (long polls and event streams for minutes), so the pool
// may grow large, but it holds nothing while idle: a task starts a new worker only when none is
// free (up to maxWorkers; beyond that tasks wait in order), and a worker that found no task for
// idleLimit ends, except the last `warm` ones. shutdown() runs what was queued and joins every
// worker; later tasks are dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velkin {

struct WorkerPoolLimits {
  std::size_t maxWorkers = 96;
  std::size_t warm = 2;
  std::chrono::milliseconds idleLimit{15000};
};

class WorkerPool {
 public:
  explicit WorkerPool(WorkerPoolLimits limits = {});
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void enqueue(std::function<void()> task);
  void shutdown();
  // The workers alive now (busy or idle).
  std::size_t workers() const;
  // Of those, the ones running a task now.
  std::size_t busyWorkers() const;

 private:
  void work(std::size_t slot);
  void joinEnded();

  const WorkerPoolLimits limits_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;     // by slot; an ended worker's slot is reused
  std::vector<std::size_t> freeSlots_;   // slots whose thread has ended (joined before reuse)
  std::size_t alive_ = 0;
  std::atomic<std::size_t> busy_{0};  // running a task (lowered as a task ends, before the lock)
  bool stopping_ = false;
};

}  // namespace velkin
