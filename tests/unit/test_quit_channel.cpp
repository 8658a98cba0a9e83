// The quit channel's waits: asleep until the channel closes, the waiter's own stop is asked, or
// the time is up; never a wake-up in between that the waiter did not ask for.
#include "common/quit_channel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Far beyond any wait here: a wait that ends is ended by what the case does, not by its time.
constexpr auto kLong = std::chrono::milliseconds(std::chrono::hours(1));
// How long the test waits for a waiter to return before it calls the wait stuck.
constexpr auto kStuck = 60s;

TEST(QuitChannelTest, AWaitEndsWithWhatEndsIt) {
  const struct {
    const char* name;
    bool closeIt;
    bool stopIt;
    bool closedAnswer;
  } cases[] = {
      {"closing the channel", true, false, true},
      {"the waiter's own stop", false, true, false},
      {"closing, then a stop", true, true, true},
  };
  for (const auto& c : cases) {
    QuitChannel quit;
    std::stop_source stop;
    std::promise<void> waiting;
    auto answer = std::async(std::launch::async, [&] {
      waiting.set_value();
      return quit.waitFor(stop.get_token(), kLong);
    });
    waiting.get_future().wait();
    if (c.closeIt) quit.close();
    if (c.stopIt) stop.request_stop();
    ASSERT_EQ(answer.wait_for(kStuck), std::future_status::ready) << c.name;
    EXPECT_EQ(answer.get(), c.closedAnswer) << c.name;
  }
}

TEST(QuitChannelTest, AClosedChannelAnswersAtOnceAndItsTokenIsStopped) {
  QuitChannel quit;
  EXPECT_FALSE(quit.token().stop_requested());
  EXPECT_FALSE(quit.waitFor(std::stop_token{}, 0ms));
  EXPECT_TRUE(quit.close());
  EXPECT_FALSE(quit.close());
  EXPECT_TRUE(quit.token().stop_requested());
  EXPECT_TRUE(quit.waitFor(std::stop_token{}, kLong));
  EXPECT_TRUE(quit.waitFor(kLong));
}

// A waiter on a condition of its own wakes with the channel's token when the channel closes.
TEST(QuitChannelTest, ItsTokenWakesAWaiterOnAConditionOfItsOwn) {
  QuitChannel quit;
  std::mutex mu;
  std::condition_variable_any cv;
  std::promise<void> waiting;
  auto woke = std::async(std::launch::async, [&] {
    std::unique_lock lock(mu);
    waiting.set_value();
    cv.wait(lock, quit.token(), [] { return false; });
    return quit.closed();
  });
  waiting.get_future().wait();
  quit.close();
  ASSERT_EQ(woke.wait_for(kStuck), std::future_status::ready);
  EXPECT_TRUE(woke.get());
}

// Whoever sees the channel closed may end it at once (a test's desktop goes when its wait for the
// quit returns): the closer touches the channel no more once it reads closed.
TEST(QuitChannelTest, AChannelMayGoAsSoonAsItReadsClosed) {
  for (int round = 0; round < 300; ++round) {
    auto quit = std::make_unique<QuitChannel>();
    std::jthread closer([channel = quit.get()] { channel->close(); });
    while (!quit->closed()) std::this_thread::yield();
    quit.reset();
  }
}

}  // namespace
}  // namespace velkin
