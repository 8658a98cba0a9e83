// A fixed pool of workers behind a bounded queue, for a server that no peer may push past its
// means: the accept loop hands each connection in with enqueue(), which waits while the queue is
// full, so the loop stops accepting (later connections wait in the kernel's backlog, holding no
// descriptor of ours) until a worker takes one.
//
//   release()  enqueue() no longer waits (a stop is under way; the accept loop must get back to
//              seeing that its listener has gone)
//   shutdown() runs what is queued, then joins every worker; later tasks are dropped
//   pending()  tasks queued or running now
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velkin {

class BoundedTaskQueue {
 public:
  BoundedTaskQueue(std::size_t workers, std::size_t capacity);
  ~BoundedTaskQueue();
  BoundedTaskQueue(const BoundedTaskQueue&) = delete;
  BoundedTaskQueue& operator=(const BoundedTaskQueue&) = delete;

  void enqueue(std::function<void()> task);
  void release();
  void shutdown();
  std::size_t pending() const;

 private:
  void work();

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable taskReady_;
  std::condition_variable roomFree_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t running_ = 0;
  bool released_ = false;
  bool stopping_ = false;
};

}  // namespace velkin
