// Operation keys: prefix, wall-clock milliseconds, 20 random hex digits.
#include "living/kit/op_key.h"

#include "common/clock.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <set>

namespace velkin {
namespace {

TEST(OpKey, HasPrefixMillisecondsAndRandomHex) {
  // Clock readings on both sides bound the time in the key without a fixed tolerance.
  const long long before = unixMillis();
  const std::string key = mintOpKey("desk-body");
  const long long after = unixMillis();
  std::string millis;
  ASSERT_TRUE(RE2::FullMatch(key, R"(desk-body-(\d{13})-[0-9a-f]{20})", &millis)) << key;
  EXPECT_GE(std::stoll(millis), before);
  EXPECT_LE(std::stoll(millis), after);
  // An empty prefix still leaves its dash.
  EXPECT_TRUE(RE2::FullMatch(mintOpKey(""), R"(-\d{13}-[0-9a-f]{20})"));
}

TEST(OpKey, KeysInTheSameMillisecondDiffer) {
  std::set<std::string> keys;
  for (int i = 0; i < 200; ++i) keys.insert(mintOpKey("desk-echo"));
  // The loop makes many keys within one millisecond, so only the random digits can keep them
  // apart.
  EXPECT_EQ(keys.size(), 200u);
}

}  // namespace
}  // namespace velkin
