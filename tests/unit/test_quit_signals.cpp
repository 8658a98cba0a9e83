// The quit signals reach the watching thread whichever thread the kernel hands them to (here
// every thread leaves them unblocked, as threads that libraries start before main do), and a
// SIGINT ignored from the start stays ignored.
#include "platform/quit_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace velkin {
namespace {

TEST(QuitSignals, ArriveAsNumbersOnTheWatchingThreadAndAnIgnoredInterruptStaysIgnored) {
  std::signal(SIGINT, SIG_IGN);
  ASSERT_TRUE(installQuitSignals().ok());
  struct sigaction interrupt {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &interrupt), 0);
  EXPECT_EQ(interrupt.sa_handler, SIG_IGN);

  std::thread([] { ::kill(::getpid(), SIGTERM); }).join();  // the process lives on
  EXPECT_EQ(waitQuitSignal(), SIGTERM);
  ::kill(::getpid(), SIGINT);
  ::kill(::getpid(), SIGTERM);
  EXPECT_EQ(waitQuitSignal(), SIGTERM) << "the ignored interrupt never arrives";
}

}  // namespace
}  // namespace velkin
