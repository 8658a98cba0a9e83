// The server's worker pool: it starts workers only for work that finds none free, never more
// than its limit (the rest wait), lets idle ones end down to the warm few, and runs what was
// queued on shutdown.
#include "server/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The limit only guards against a hang: it sits far above what a busy machine takes.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

// Tasks one after the other share a worker: each comes once the worker has left the last one
// (however long a busy machine keeps it there). One that comes while the worker is still busy
// starts a second, and the spare ends once idle.
TEST(WorkerPool, StartsWorkersOnlyForWorkThatFindsNoneFree) {
  WorkerPool pool({.maxWorkers = 8, .warm = 1, .idleLimit = 200ms});
  EXPECT_EQ(pool.workers(), 0u) << "nothing before the first task";
  for (int i = 0; i < 50; ++i) {
    std::promise<void> done;
    pool.enqueue([&done] { done.set_value(); });
    done.get_future().wait();
    ASSERT_TRUE(eventually([&] { return pool.busyWorkers() == 0u; }));
  }
  EXPECT_EQ(pool.workers(), 1u);

  std::latch release(1);
  pool.enqueue([&] { release.wait(); });
  ASSERT_TRUE(eventually([&] { return pool.busyWorkers() == 1u; }));
  std::promise<void> done;
  pool.enqueue([&done] { done.set_value(); });
  done.get_future().wait();
  EXPECT_EQ(pool.workers(), 2u) << "a task that found the only worker busy";
  release.count_down();
  EXPECT_TRUE(eventually([&] { return pool.workers() == 1u; })) << "down to the warm one";
}

TEST(WorkerPool, NeverMoreThanTheLimitAndTheRestWait) {
  WorkerPool pool({.maxWorkers = 3, .warm = 0, .idleLimit = 10s});
  std::latch release(1);
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::mutex mu;
  std::vector<int> order;
  for (int i = 0; i < 7; ++i) {
    pool.enqueue([&, i] {
      const int now = ++running;
      for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
      }
      release.wait();
      {
        std::lock_guard lock(mu);
        order.push_back(i);
      }
      --running;
    });
  }
  ASSERT_TRUE(eventually([&] { return running.load() == 3; }));
  EXPECT_EQ(pool.workers(), 3u);
  release.count_down();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mu);
    return order.size() == 7u;
  }));
  EXPECT_EQ(peak.load(), 3);
}

TEST(WorkerPool, IdleWorkersEndDownToTheWarmOnes) {
  WorkerPool pool({.maxWorkers = 16, .warm = 2, .idleLimit = 100ms});
  std::latch release(1);
  for (int i = 0; i < 6; ++i) pool.enqueue([&] { release.wait(); });
  ASSERT_TRUE(eventually([&] { return pool.workers() == 6u; }));
  release.count_down();
  EXPECT_TRUE(eventually([&] { return pool.workers() == 2u; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(pool.workers(), 2u) << "the warm ones stay";
  // Slots of ended workers serve new ones.
  std::latch again(1);
  for (int i = 0; i < 5; ++i) pool.enqueue([&] { again.wait(); });
  EXPECT_TRUE(eventually([&] { return pool.workers() == 5u; }));
  again.count_down();
}

TEST(WorkerPool, ShutdownRunsWhatWasQueuedThenDropsNewTasks) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool({.maxWorkers = 1, .warm = 1, .idleLimit = 10s});
    std::latch release(1);
    pool.enqueue([&] {
      release.wait();
      ++ran;
    });
    for (int i = 0; i < 4; ++i) pool.enqueue([&] { ++ran; });
    std::thread opener([&] {
      std::this_thread::sleep_for(50ms);
      release.count_down();
    });
    pool.shutdown();
    opener.join();
    EXPECT_EQ(ran.load(), 5);
    pool.enqueue([&] { ++ran; });
    EXPECT_EQ(pool.workers(), 0u);
  }
  EXPECT_EQ(ran.load(), 5);
}

}  // namespace
}  // namespace velkin
