#include "common/tokens.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

TEST(Tokens, HexAndURLSafeShapes) {
  const std::string a = mustRandomHex(32);
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{64}")));
  EXPECT_NE(a, mustRandomHex(32));
  EXPECT_EQ(mustRandomHex(8).size(), 16u);
  auto t = randomToken(24);
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(std::regex_match(t.value(), std::regex("[A-Za-z0-9_-]{32}")));
  EXPECT_EQ(randomToken(60).value().size(), 32u);
  EXPECT_EQ(randomToken(3).value().size(), 4u);
}

TEST(Tokens, ConstantTimeComparison) {
  EXPECT_FALSE(constantTimeEq("", ""));
  EXPECT_FALSE(constantTimeEq("abc", ""));
  EXPECT_FALSE(constantTimeEq("abc", "abcd"));
  EXPECT_FALSE(constantTimeEq("abc", "abd"));
  EXPECT_TRUE(constantTimeEq("abc", "abc"));
}

TEST(Tokens, Base64RoundTrip) {
  for (std::string s : {"", "a", "ab", "abc", "雾汀\n{\"k\":1}"}) {
    auto back = base64Decode(base64Encode(s));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), s);
  }
  EXPECT_FALSE(base64Decode("abc").ok());
  EXPECT_EQ(hexEncode(sha256("abc")).substr(0, 12), "ba7816bf8f01");
}

}  // namespace
}  // namespace velkin
