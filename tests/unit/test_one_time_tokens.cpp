// One-time tokens: work once, expire, are capped.
#include "server/one_time_tokens.h"

#include <gtest/gtest.h>

#include <thread>

namespace velkin {
namespace {

TEST(OneTimeTokens, WorkOnceExpireAndAreCapped) {
  // The arguments are the lifetime and the cap on live tokens.
  OneTimeTokens tokens(std::chrono::seconds(60), 3);
  const std::string a = tokens.mint();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_FALSE(tokens.take(""));
  EXPECT_FALSE(tokens.take(a.substr(1)));
  EXPECT_TRUE(tokens.take(a));
  EXPECT_FALSE(tokens.take(a));
  const std::string first = tokens.mint();
  // The token taken above no longer counts, so these three and `first` make four against a cap of
  // 3, and one must go.
  for (int i = 0; i < 3; ++i) tokens.mint();
  EXPECT_EQ(tokens.live(), 3u);
  EXPECT_FALSE(tokens.take(first));  // the oldest made room

  OneTimeTokens shortLived(std::chrono::seconds(1), 3);
  const std::string b = shortLived.mint();
  // Sleeps 100 ms past the one-second lifetime.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_FALSE(shortLived.take(b));
  EXPECT_EQ(shortLived.live(), 0u);
}

}  // namespace
}  // namespace velkin
